#pragma once
// The question the grid asks before it deletes a record. It stands behind an interface so that
// a test can answer it without a person at the screen.

#include <QWidget>

namespace marbete {

class DeleteConfirmation {
public:
    virtual ~DeleteConfirmation() = default;
    // True when the operator confirms the deletion.
    virtual bool confirmDelete(QWidget* parent) = 0;
};

// The box titled "Confirm" asking "Delete record?" with "OK" and "Cancel". "Cancel" is the
// button that Enter presses, so a hurried Enter keeps the record.
class DeleteConfirmationBox : public DeleteConfirmation {
public:
    bool confirmDelete(QWidget* parent) override;
};

} // namespace marbete
