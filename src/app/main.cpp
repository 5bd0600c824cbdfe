// The program's entry, MARBETE: the user's regional settings, the application object, the
// program's own format settings, the windows in their order, the loop. No argument and no
// environment variable of the program's own is read (Qt's own options aside).
#include "app/application.h"
#include "app/inicial.h"
#include "app/message_boxes.h"

#if __has_include("label/uimpre.h")
#include "label/printer_object_backend.h"
#include "label/uimpre.h"
#define MARBETE_HAS_LABEL_WINDOW 1
#endif
#if __has_include("customers/ubuscte.h")
#include "app/search_dialog_picker.h"
#include "customers/ubuscte.h"
#define MARBETE_HAS_SEARCH_DIALOG 1
#endif

#include <filesystem>

namespace marbete {

// The windows, in their order: the label window first, so that it is the main window; then the
// search dialog, hidden, which opens the customer table of the working folder. A failure there
// ends start-up in the fatal error box.
void CreateForms(Application& application) {
#ifdef MARBETE_HAS_LABEL_WINDOW
    auto& Fimpre =
        application.CreateForm<TFimpre>([]() -> PrintBackend& { return PrinterObject(); });
#ifdef MARBETE_HAS_SEARCH_DIALOG
    auto& Fbuscte = application.CreateForm<TFbuscte>(std::filesystem::current_path());
    Fimpre.SetCustomerPicker(new SearchDialogPicker(Fbuscte));
#endif
    (void)Fimpre;
#else
    (void)application;
#endif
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
