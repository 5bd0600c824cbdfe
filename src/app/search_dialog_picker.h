#pragma once
// The search dialog as the label window's "Buscar Cliente" uses it: shown modally, then the
// fields of the customer the table stands on. A child of the dialog, so it goes with it.

#include "customers/search_dialog.h"
#include "label/customer_fill.h"

#include <QObject>

namespace marbete {

class SearchDialogPicker : public QObject, public CustomerPicker {
public:
    explicit SearchDialogPicker(SearchDialog& dialog) : QObject(&dialog), dialog_(dialog) {}

    int showModal() override { return dialog_.showModal(); }
    FieldValue fieldValue(const std::string& fieldName) override {
        return dialog_.table.fieldValue(fieldName);
    }

private:
    SearchDialog& dialog_;
};

} // namespace marbete
