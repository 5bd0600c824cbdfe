// The program's entry, runMarbete: the user's regional settings, the application object, the
// program's own format settings, the windows in their order, the loop. No argument and no
// environment variable of the program's own is read (Qt's own options aside).
#include "app/application.h"
#include "app/message_boxes.h"
#include "app/program_formats.h"

#include "app/search_dialog_picker.h"
#include "customers/search_dialog.h"
#include "label/label_window.h"
#include "printing/printer.h"

#include <filesystem>

namespace marbete {

// The windows, in their order: the label window first, so that it is the main window; then the
// search dialog, hidden, which opens the customer table of the working folder. A failure there
// ends start-up in the fatal error box.
void createWindows(Application& application) {
    auto& labelWindow = application.createWindow<LabelWindow>(processPrinter);
    auto& searchDialog = application.createWindow<SearchDialog>(std::filesystem::current_path());
    // The picker is a child of the dialog, so it lives exactly as long.
    labelWindow.setCustomerPicker(new SearchDialogPicker(searchDialog));
}

int runMarbete(int& argc, char** argv) {
    readUserRegionalSettings();
    QtMessageBoxes boxes;
    Application application(argc, argv, boxes);
    applyProgramFormats(currentFormatSettings());
    return application.run(createWindows);
}

} // namespace marbete

int main(int argc, char** argv) {
    return marbete::runMarbete(argc, argv);
}
