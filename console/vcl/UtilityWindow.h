// A hidden window that lets a component without a window of its own receive messages
// (timer ticks, notification-area callbacks, menu drawing).
#pragma once
#include <windows.h>

#include <functional>

class TApplication;

class TUtilityWindow {
public:
    // messageOnly: no top-level window (it then misses broadcasts such as "TaskbarCreated").
    TUtilityWindow(TApplication& app, bool messageOnly);
    ~TUtilityWindow();
    TUtilityWindow(const TUtilityWindow&) = delete;
    TUtilityWindow& operator=(const TUtilityWindow&) = delete;

    HWND Handle() const { return handle_; }
    // Returns true when it handled the message (result then holds the answer).
    std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)> OnMessage;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    TApplication& app_;
    HWND handle_ = nullptr;
};
