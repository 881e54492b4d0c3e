// The main window's active-users button: a new Active sessions window on the console's connection.
#include <memory>

#include "ActiveUserListUnit.h"
#include "MainUnit.h"

void TMainForm::cmdUserClick() {
    auto form = std::make_unique<TActiveUserListForm>(*Application, this);
    ActiveUserListForm = form.get();
    form->InstanceSlot = &ActiveUserListForm;
    form->Connection = &MainADOConnection;
    form->ShowModal();
    // Closed: FormClose asked for the window to be freed and cleared the slot.
    if (ActiveUserListForm == form.get()) ActiveUserListForm = nullptr;
}
