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

namespace marbete {

// The windows, in their order: the label window first, so that it is the main window.
void CreateForms(Application& application) {
#ifdef MARBETE_HAS_LABEL_WINDOW
    auto& Fimpre =
        application.CreateForm<TFimpre>([]() -> PrintBackend& { return PrinterObject(); });
    // The search dialog comes second, hidden; it opens the customer table, and a failure there
    // ends start-up in the fatal error box:
    // Fimpre.SetCustomerPicker(&application.CreateForm<...>(...));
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
