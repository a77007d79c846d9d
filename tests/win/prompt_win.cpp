// The modal prompt, driven from a thread timer while its own message loop runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "login/prompt_win32.h"

namespace {

using Step = std::function<void(HWND prompt)>;

// Steps run one per timer tick once the prompt exists; the watchdog closes a prompt that hangs.
struct Driver {
    // Moved in by run. They are called in order, each on a tick of its own.
    std::vector<Step> steps;
    // Index of the step to run next; it equals the number of steps when they have all run.
    size_t next = 0;
    // Tick count at the start of run, from which the watchdog measures.
    DWORD started = 0;
    bool timedOut = false;
};
// A timer callback gets no pointer of its own, so it finds the driver here. Set while run is
// active and null otherwise, as the driver lives on run's stack.
Driver* activeDriver;

// Finds the prompt by its window class, as prompt() does not return until it has closed. Null when
// there is none.
HWND findPrompt() { return FindWindowW(kPromptClass, nullptr); }

void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
    Driver& d = *activeDriver;
    HWND prompt = findPrompt();
    // After 10 s no more steps run. The close is posted again on each tick until the prompt is
    // gone. The unsigned subtraction stays right when the tick count wraps around.
    if (GetTickCount() - d.started > 10000) {
        d.timedOut = true;
        if (prompt) PostMessageA(prompt, WM_CLOSE, 0, 0);
        return;
    }
    // A tick before the prompt exists uses up no step.
    if (!prompt || d.next >= d.steps.size()) return;
    // next moves on before the step is called, so a tick that arrives while a step is still
    // running cannot start the same step again.
    d.steps[d.next++](prompt);
}

// Each test opens the real prompt through run, which blocks until the prompt closes. The steps act
// on it from inside and note what they see in the test's variables, which are checked afterwards.
class PromptDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(initApplication(GetModuleHandleA(nullptr)));
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TesPromptTestOwner";
        RegisterClassA(&wc);  // fails harmlessly on the second test
        // Position and size matter: the layout test expects the prompt in the middle of this
        // window.
        owner_ = CreateWindowExA(0, wc.lpszClassName, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 900, 700,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        // The check comes last and catches a prompt that outlived its test.
        if (owner_) DestroyWindow(owner_);
        EXPECT_EQ(findPrompt(), nullptr);
    }

    // Opens the prompt and plays the steps in it. Returns whether it was confirmed; fields then
    // hold the new values. It also checks that no step was left over and that the fixture's owner
    // is enabled again. Without an owner argument, the fixture's window is used.
    bool run(std::vector<PromptField>& fields, std::vector<Step> steps, const char* title = "Add record",
             HWND owner = nullptr) {
        Driver d;
        d.steps = std::move(steps);
        d.started = GetTickCount();
        activeDriver = &d;
        // A timer without a window sends its ticks to this thread's queue. The prompt's own
        // message loop dispatches them, which is how onTick runs while the call below blocks. The
        // returned id is needed to stop it.
        UINT_PTR timer = SetTimer(nullptr, 0, 30, onTick);
        bool result = prompt(owner ? owner : owner_, title, fields);
        KillTimer(nullptr, timer);
        // Cleared after the timer is stopped, so no tick finds it null.
        activeDriver = nullptr;
        EXPECT_FALSE(d.timedOut);
        EXPECT_EQ(d.next, d.steps.size()) << "prompt closed before every step ran";
        EXPECT_TRUE(IsWindowEnabled(owner_));
        return result;
    }

    HWND owner_ = nullptr;
};

HWND item(HWND prompt, int id) { return GetDlgItem(prompt, id); }

// Posted, not sent, so the key passes through the prompt's message loop as a real one would. Its
// effect comes after the current step, so a check on it belongs in a later step.
void key(HWND target, WPARAM vk) { PostMessageA(target, WM_KEYDOWN, vk, 0); }

// Holds up to 1023 characters; longer text is cut off.
std::string text(HWND window) {
    char buffer[1024];
    int n = GetWindowTextA(window, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? n : 0);
}

// The child's place in the prompt's client area, free of the frame and the screen position.
// MapWindowPoints converts the rectangle as two points, its top left and bottom right corners.
RECT childRect(HWND prompt, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, prompt, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Enter means OK even with the focus on Cancel, where it would usually press that button.
TEST_F(PromptDialog, EnterConfirmsEvenOnCancel) {
    std::vector<PromptField> fields = {{"Name", "eth0", false}, {"Comment", "", false}};
    bool ownerDisabled = false, focusOnFirstEdit = false;
    bool ok = run(fields, {
                              [&](HWND p) {
                                  // Noted while the prompt is open, as none of this can be seen
                                  // once it has closed.
                                  ownerDisabled = !IsWindowEnabled(owner_);
                                  focusOnFirstEdit = GetFocus() == item(p, kPromptFirstEditId);
                                  // The edits have consecutive ids, so field i is at the first id
                                  // plus i.
                                  SetWindowTextA(item(p, kPromptFirstEditId + 1), "uplink");
                                  SetFocus(item(p, IDCANCEL));
                              },
                              [&](HWND p) { key(item(p, IDCANCEL), VK_RETURN); },
                          });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(focusOnFirstEdit);
    EXPECT_EQ(fields[0].value, "eth0");
    EXPECT_EQ(fields[1].value, "uplink");
    EXPECT_EQ(fields[1].label, "Comment");
}

// The owner comes back to life while the prompt still exists, so the activation falls to the
// owner rather than to another program, whichever way the prompt ends.
bool promptAliveWhenOwnerEnabled = false;
// WM_ENABLE comes with a nonzero wParam when the window is being enabled, so this notes whether
// the prompt still existed at that very moment.
LRESULT CALLBACK watchingOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ENABLE && wParam) promptAliveWhenOwnerEnabled = findPrompt() != nullptr;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(PromptDialog, OwnerIsEnabledBeforeThePromptGoes) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = watchingOwnerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TesPromptWatchingOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, wc.lpszClassName, "watching owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 800,
                                 600, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(owner, nullptr);
    // The four ways to end the prompt, each a single step.
    const struct {
        const char* name;
        Step close;
    } endings[] = {
        {"OK", [](HWND p) { PostMessageA(p, WM_COMMAND, IDOK, 0); }},
        {"Cancel", [](HWND p) { PostMessageA(p, WM_COMMAND, IDCANCEL, 0); }},
        {"Escape", [](HWND p) { key(item(p, kPromptFirstEditId), VK_ESCAPE); }},
        {"close box", [](HWND p) { PostMessageA(p, WM_CLOSE, 0, 0); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        // Cleared for each ending, or a success would hide a later failure.
        promptAliveWhenOwnerEnabled = false;
        std::vector<PromptField> fields{{"Name", "x", false}};
        // Uses the watching window as owner instead of the fixture's.
        run(fields, {ending.close}, "Add record", owner);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_TRUE(promptAliveWhenOwnerEnabled);
        EXPECT_EQ(GetActiveWindow(), owner);
    }
    DestroyWindow(owner);
}

// The values in fields are replaced only on confirmation: what was typed is dropped, for the
// secret field as well.
TEST_F(PromptDialog, EscapeFromEditCancelsAndKeepsValues) {
    std::vector<PromptField> fields = {{"Name", "keep", false}, {"Other", "", true}};
    bool ok = run(fields, {
                              [&](HWND p) {
                                  SetWindowTextA(item(p, kPromptFirstEditId), "typed");
                                  SetWindowTextA(item(p, kPromptFirstEditId + 1), "typed too");
                                  SetFocus(item(p, kPromptFirstEditId + 1));
                              },
                              [&](HWND p) { key(item(p, kPromptFirstEditId + 1), VK_ESCAPE); },
                          });
    EXPECT_FALSE(ok);
    EXPECT_EQ(fields[0].value, "keep");
    EXPECT_EQ(fields[1].value, "");
}

TEST_F(PromptDialog, CancelCloseAndOkButtons) {
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        bool accepted;
    } cases[] = {
        {"Cancel button", [](HWND p) { SendMessageA(item(p, IDCANCEL), BM_CLICK, 0, 0); }, false},
        {"close box", [](HWND p) { PostMessageA(p, WM_CLOSE, 0, 0); }, false},
        {"OK button", [](HWND p) { SendMessageA(item(p, IDOK), BM_CLICK, 0, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PromptField> fields = {{"Name", "a", false}};
        // The text is changed in each case, so the value shows whether the ending took it over or
        // left the old one.
        bool ok = run(fields, {[](HWND p) { SetWindowTextA(item(p, kPromptFirstEditId), "b"); }, c.act});
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(fields[0].value, c.accepted ? "b" : "a");
    }
}

TEST_F(PromptDialog, TabMovesBetweenFields) {
    std::vector<PromptField> fields = {{"A", "", false}, {"B", "", false}};
    HWND focusAfterTab = nullptr, second = nullptr;
    // The Tab posted in the first step is handled before the next tick, so the second step sees
    // where the focus went.
    run(fields, {
                    [&](HWND p) { key(item(p, kPromptFirstEditId), VK_TAB); },
                    [&](HWND p) {
                        focusAfterTab = GetFocus();
                        second = item(p, kPromptFirstEditId + 1);
                        SendMessageA(item(p, IDCANCEL), BM_CLICK, 0, 0);
                    },
                });
    EXPECT_EQ(focusAfterTab, second);
}

TEST_F(PromptDialog, DpiFourFieldLayout) {
    std::vector<PromptField> fields = {
        {"One", "", false}, {"Two", "", false}, {"Three", "", false}, {"Four", "", false}};
    RECT window{}, owner{}, okRect{}, cancelRect{}, lastEdit{};
    std::string heading;
    run(fields, {[&](HWND p) {
            // Measured inside the step, then the prompt is cancelled; the numbers are compared
            // after it has gone.
            GetWindowRect(p, &window);
            GetWindowRect(owner_, &owner);
            okRect = childRect(p, item(p, IDOK));
            cancelRect = childRect(p, item(p, IDCANCEL));
            lastEdit = childRect(p, item(p, kPromptFirstEditId + 3));
            // The first child window is the heading, which shows the title.
            heading = text(GetWindow(p, GW_CHILD));
            SendMessageA(item(p, IDCANCEL), BM_CLICK, 0, 0);
        }},
        "Four values");
    // A fixed part plus 36 for each field: at 96 DPI, 146 + 4 * 36 = 290. The parts are scaled one
    // by one, so at some DPI values the sum may differ from the scaled total. At 144 DPI both give
    // 435, hence the condition below.
    const int width = dpiScale(474), height = dpiScale(146) + 4 * dpiScale(36);
    if (screenDpi == 96 || screenDpi == 144) {
        EXPECT_EQ(height, dpiScale(290));
    }
    EXPECT_EQ(window.right - window.left, width);
    EXPECT_EQ(window.bottom - window.top, height);
    // Centred on the owner: at 96 DPI, with the owner 900 wide at 100, the left edge is 100 + (900
    // - 474) / 2 = 313.
    EXPECT_EQ(window.left, owner.left + ((owner.right - owner.left) - width) / 2);
    EXPECT_EQ(window.top, owner.top + ((owner.bottom - owner.top) - height) / 2);
    // The buttons follow the last field: 68 without fields, plus 4 * 36, makes 212.
    EXPECT_EQ(okRect.top, dpiScale(212));
    EXPECT_EQ(okRect.left, dpiScale(268));
    EXPECT_EQ(okRect.right - okRect.left, dpiScale(86));
    EXPECT_EQ(okRect.bottom - okRect.top, dpiScale(28));
    EXPECT_EQ(cancelRect.top, dpiScale(212));
    // OK ends at 268 + 86 = 354, which leaves a gap of 6 before Cancel.
    EXPECT_EQ(cancelRect.left, dpiScale(360));
    // The first edit is at 52 and each further one 36 lower, so the fourth is at 160.
    EXPECT_EQ(lastEdit.top, dpiScale(52 + 3 * 36));
    EXPECT_EQ(lastEdit.left, dpiScale(196));
    EXPECT_EQ(heading, "Four values");
}

TEST_F(PromptDialog, SecretFieldMaskedReturnsPlainText) {
    // The secret field starts with a value, so the test also shows that the typed text replaces
    // it.
    std::vector<PromptField> fields = {{"User", "admin", false}, {"Password", "default-secret", true}};
    LONG plainStyle = 0, secretStyle = 0;
    LRESULT maskChar = 0;
    run(fields, {[&](HWND p) {
            plainStyle = GetWindowLongA(item(p, kPromptFirstEditId), GWL_STYLE);
            secretStyle = GetWindowLongA(item(p, kPromptFirstEditId + 1), GWL_STYLE);
            // A nonzero mask character means that the edit really hides its text, beyond having
            // the style.
            maskChar = SendMessageA(item(p, kPromptFirstEditId + 1), EM_GETPASSWORDCHAR, 0, 0);
            SetWindowTextA(item(p, kPromptFirstEditId + 1), "s3cret!");
            key(item(p, kPromptFirstEditId + 1), VK_RETURN);
        }});
    EXPECT_FALSE(plainStyle & ES_PASSWORD);
    EXPECT_TRUE(secretStyle & ES_PASSWORD);
    EXPECT_NE(maskChar, 0);
    EXPECT_EQ(fields[1].value, "s3cret!");
    // The prompt changes the value and leaves the field's flag alone.
    EXPECT_TRUE(fields[1].secret);
}

TEST_F(PromptDialog, LongTextReadWhole) {
    std::vector<PromptField> fields = {{"Comment", "", false}};
    // Longer than a small fixed buffer would hold, so a cut would show.
    std::string longText(700, 'x');
    run(fields, {[&](HWND p) {
            SetWindowTextA(item(p, kPromptFirstEditId), longText.c_str());
            key(item(p, kPromptFirstEditId), VK_RETURN);
        }});
    EXPECT_EQ(fields[0].value, longText);
}

TEST_F(PromptDialog, ChildOwnerDisablesItsTopLevelAndKeepsOtherKeys) {
    // A control inside the owner, passed as the prompt's owner further down.
    HWND child = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, owner_, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    std::vector<PromptField> fields = {{"Name", "a", false}};
    bool topDisabled = false;
    bool ok = run(fields,
                  {
                      [&](HWND p) {
                          // The top-level window must be disabled, not just the control that was
                          // passed, or the user could still work in the rest of it.
                          topDisabled = !IsWindowEnabled(owner_);
                          SetWindowTextA(item(p, kPromptFirstEditId), "b");
                          // Meant for another window: neither cancels nor confirms the prompt.
                          key(child, VK_ESCAPE);
                          // These keys are in the same thread's queue, so the prompt's loop
                          // receives them too. If it took one as its own, the prompt would close
                          // before the next step and run would report the missing step.
                          key(owner_, VK_RETURN);
                      },
                      [&](HWND p) { SendMessageA(item(p, IDOK), BM_CLICK, 0, 0); },
                  },
                  "Add record", child);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(topDisabled);
    EXPECT_EQ(fields[0].value, "b");
}

// A quit request while the prompt is open ends it as a cancel, and the WM_QUIT must be passed on,
// or the program's own loop would never learn of it.
TEST_F(PromptDialog, QuitEndsPromptAndReachesOuterLoop) {
    std::vector<PromptField> fields = {{"Name", "a", false}};
    bool ok = run(fields, {[](HWND p) {
                      SetWindowTextA(item(p, kPromptFirstEditId), "b");
                      PostQuitMessage(7);
                  }});
    EXPECT_FALSE(ok);
    EXPECT_EQ(fields[0].value, "a");
    MSG msg;
    // Finds the passed-on message and removes it, so it cannot end the next test's prompt. Its
    // wParam is the exit code given above.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(PromptDialog, NoFieldsLayout) {
    std::vector<PromptField> fields;
    RECT window{}, okRect{};
    bool ok = run(fields, {[&](HWND p) {
                      GetWindowRect(p, &window);
                      okRect = childRect(p, item(p, IDOK));
                      // There is no edit to receive the key, so it goes to the prompt window
                      // itself.
                      key(p, VK_RETURN);
                  }});
    EXPECT_TRUE(ok);
    // The fixed part alone, without a row for fields.
    EXPECT_EQ(window.bottom - window.top, dpiScale(146));
    EXPECT_EQ(okRect.top, dpiScale(68));
}

}  // namespace
