// Draws the program icon as PNG files for the desktop's icon theme:
//   marbete_icon_export <directory> <size>...
// writes <directory>/<size>x<size>/apps/marbete.png for each size.
#include "app/program_icon.h"
#include "core/error.h"

#include <QGuiApplication>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::cerr << "usage: marbete_icon_export <directory> <size>...\n";
        return 2;
    }
    try {
        for (int i = 2; i < arguments.size(); ++i) {
            bool isNumber = false;
            const int size = arguments[i].toInt(&isNumber);
            if (!isNumber) {
                throw marbete::EConvertError("'" + arguments[i].toStdString() +
                                             "' is not a valid icon size");
            }
            marbete::exportProgramIcon(arguments[1], size);
        }
    } catch (const marbete::Error& e) {
        std::cerr << "marbete_icon_export: " << e.message() << '\n';
        return 1;
    }
    return 0;
}
