// The program's entry, MARBETE: the user's regional settings, the application object, the
// program's own format settings, the windows in their order, the loop. No argument and no
// environment variable of the program's own is read (Qt's own options aside).
#include "app/application.h"
#include "app/inicial.h"
#include "app/message_boxes.h"

#include "app/search_dialog_picker.h"
#include "customers/ubuscte.h"
#include "label/printer_object_backend.h"
#include "label/uimpre.h"

#include <filesystem>

namespace marbete {

// The windows, in their order: the label window first, so that it is the main window; then the
// search dialog, hidden, which opens the customer table of the working folder. A failure there
// ends start-up in the fatal error box.
void CreateForms(Application& application) {
    auto& Fimpre =
        application.CreateForm<TFimpre>([]() -> PrintBackend& { return PrinterObject(); });
    auto& Fbuscte = application.CreateForm<TFbuscte>(std::filesystem::current_path());
    // The picker is a child of the dialog, so it lives exactly as long.
    Fimpre.SetCustomerPicker(new SearchDialogPicker(Fbuscte));
}

int MARBETE(int& argc, char** argv) {
    ReadUserRegionalSettings();
    QtMessageBoxes boxes;
    Application application(argc, argv, boxes);
    Inicial(CurrentFormatSettings());
    return application.Run(CreateForms);
}

} // namespace marbete

int main(int argc, char** argv) {
    return marbete::MARBETE(argc, argv);
}
