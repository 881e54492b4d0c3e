// The connect-and-publish routine of the main window and the registry steps it runs:
// snapshot of the live rows, re-opened connection, rebuilt registry, purge of ended sessions.
#include "MainUnit.h"
#include "RegistryStatements.h"
#include "SessionTexts.h"

bool TMainForm::ConnectAndPublish() {
    // The snapshot must be taken on the old session: its registry goes when that session ends.
    const bool wasConnected = MainADOConnection.Connected();
    if (wasConnected) SaveActiveUserSnapshot();

    if (!ValidateSettings()) return false;

    if (!OpenConnection()) {
        imgLockInstall.SetVisible(false);
        imgLockUninstall.SetVisible(true);
        ShowPanelMessage(texts::kNoConnectionMessage, clBtnFace, clRed);
        return false;
    }

    RebuildActiveUserTable(wasConnected);
    PurgeStaleActiveUsers();

    imgLockInstall.SetVisible(true);
    imgLockUninstall.SetVisible(false);
    ShowPanelMessage(L" ", clWindowText, clBtnFace);
    Timer1.SetEnabled(true);
    return true;
}

bool TMainForm::ExecuteStatement(const std::wstring& sql) {
    try {
        quRun.Close();
        quRun.SQL = sql;
        quRun.ExecSQL();
        return true;
    } catch (...) {
        // Every registry statement may fail; the routine goes on with its next step.
        return false;
    }
}

void TMainForm::SaveActiveUserSnapshot() {
    ExecuteStatement(registry::DropActiveUserSnapshot());
    ExecuteStatement(registry::SnapshotStatement());
}

void TMainForm::RebuildActiveUserTable(bool snapshotTaken) {
    ExecuteStatement(registry::DropActiveUserTable());

    // Not guarded: a failure here ends the whole run in the application's handler.
    quRun.Close();
    quRun.SQL = registry::SnapshotExistsQuery();
    quRun.Open();
    const int snapshots = quRun.RecordCount();

    // A snapshot left by an aborted earlier run is never restored by a run that took none.
    if (snapshots > 0 && snapshotTaken) {
        ExecuteStatement(registry::RestoreStatement());
        ExecuteStatement(registry::DropActiveUserSnapshot());
        return;
    }
    ExecuteStatement(registry::CreationStatement(LockUtil->LocalComputerName(), LockUtil->LocalUserName(),
                                                 LockUtil->CurrentTimeText()));
}

void TMainForm::PurgeStaleActiveUsers() { ExecuteStatement(registry::PurgeStatement()); }
