#pragma once
// The search dialog as the label window's "Buscar Cliente" uses it: shown modally, then the
// fields of the customer the table stands on. A child of the dialog, so it goes with it.

#include "customers/ubuscte.h"
#include "label/customer_fill.h"

#include <QObject>

namespace marbete {

class SearchDialogPicker : public QObject, public CustomerPicker {
public:
    explicit SearchDialogPicker(TFbuscte& dialog) : QObject(&dialog), dialog_(dialog) {}

    int ShowModal() override { return dialog_.ShowModal(); }
    FieldValue GetFieldValue(const std::string& fieldName) override {
        return dialog_.GetTable().GetFieldValue(fieldName);
    }

private:
    TFbuscte& dialog_;
};

} // namespace marbete
