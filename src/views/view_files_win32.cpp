// Files view: upload, download and restore through the router's JSON file actions.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/wide_win32.h"
#include "json/json.h"
#include "net/api.h"
#include "views/forms.h"
#include "views/view_definitions.h"
#include "views/view_ids.h"
#include "views/view_state_win32.h"

namespace {

// A key without a definition counts as no Files view.
bool isFilesView(const ViewState& state) {
    const ViewDefinition* definition = viewDefinition(state.viewKey);
    return definition && definition->kind == ViewKind::Files;
}

// Null without a list. With nothing selected the item is -1 and is passed on as such. Use the
// result before messages are pumped again, because a refill can change the table it was looked up
// in.
const FileEntry* selectedEntry(const ViewState& state) {
    if (!state.listView) return nullptr;
    int item = int(SendMessageW(state.listView, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    return fileEntryAtItem(*state.table, state.visibleRows, item);
}

// Boxes stay owned by the view while it exists.
void warn(HWND window, const char* title, const std::string& text) {
    messageBox(IsWindow(window) ? window : nullptr, text, title, MB_OK | MB_ICONWARNING);
}

void enable(HWND window, int id, bool on) {
    if (HWND button = GetDlgItem(window, id)) EnableWindow(button, on);
}

// Sole owner of one file handle. INVALID_HANDLE_VALUE, which is also what a failed CreateFileW
// returns, stands for holding nothing.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Reports whether closing worked, so that a writer can count a failed close as a failed write.
    // Once closed the handle is marked empty, so the destructor's later call does nothing.
    bool close() {
        bool closed = !valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

enum class ReadResult { Ok, BadSize, Failed };

ReadResult readUploadFile(const wchar_t* path, std::string& bytes) {
    // Sharing for reading only keeps others from writing while the file is open, so the size
    // measured below holds through the read loop.
    FileHandle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        !uploadSizeAccepted(uint64_t(size.QuadPart)))
        return ReadResult::BadSize;
    bytes.resize(size_t(size.QuadPart));
    DWORD done = 0;
    // ReadFile may deliver less than asked, so the position advances by what came. Zero bytes
    // before the end is a failure; otherwise the loop would never finish.
    for (size_t at = 0; at < bytes.size(); at += done) {
        if (!ReadFile(file.get(), bytes.data() + at, DWORD(bytes.size() - at), &done, nullptr) || done == 0)
            return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

}  // namespace

// Writes everything to a temporary file and then moves it over the destination, so an existing
// file keeps its old content unless the new one was written completely.
bool writeReplacing(const std::wstring& destination, std::string_view bytes) {
    const size_t separator = destination.find_last_of(L"\\/");
    // The temporary file goes into the destination's own folder, because this move does not cross
    // volumes. The separator is kept: "C:\a.csv" gives "C:\", whereas "C:" would mean the current
    // folder of that drive.
    std::wstring folder = separator == std::wstring::npos ? L"." : destination.substr(0, separator + 1);
    wchar_t temporary[MAX_PATH] = {};
    // With 0 as the number the call also creates the file, which is why it is opened with
    // TRUNCATE_EXISTING below and has to be deleted after a failure.
    if (!GetTempFileNameW(folder.c_str(), L"tes", 0, temporary)) return false;
    bool written = false;
    {
        FileHandle file(
            CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        written = file.valid();
        DWORD done = 0;
        for (size_t at = 0; written && at < bytes.size(); at += done) {
            // WriteFile takes a 32-bit count, so large content goes out in pieces of at most 1
            // GiB: 2.5 GiB takes writes of 1, 1 and 0.5 GiB. A bare cast would turn 4 GiB into 0.
            DWORD chunk = DWORD(std::min<size_t>(bytes.size() - at, 1u << 30));
            written = WriteFile(file.get(), bytes.data() + at, chunk, &done, nullptr) && done > 0;
        }
        // The data is flushed before the move, so the destination's name does not come to stand
        // for content still in the cache.
        written = written && FlushFileBuffers(file.get());
        // close() stands first so that it runs after a failed write too. The file was opened
        // without sharing, so it must be closed before it can be moved or deleted.
        written = file.close() && written;
    }
    const DWORD replace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    written = written && MoveFileExW(temporary, destination.c_str(), replace);
    if (!written) DeleteFileW(temporary);
    return written;
}

namespace {

// Nothing is sent until the file has been chosen, read, encoded and measured; each failure on the
// way ends in a box.
void uploadFile(ViewState& state) {
    HWND window = state.window;
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = L"All Files (*.*)\0*.*\0Backup Archives (*.tar.gz)\0*.tar.gz\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&dialog) || !viewAlive(window, &state)) return;
    std::string bytes;
    switch (readUploadFile(path, bytes)) {
        case ReadResult::BadSize:
            warn(window, "Upload file",
                 "Select a nonempty file smaller than 48 KiB. The router accepts up to 64 KiB after encoding.");
            return;
        case ReadResult::Failed: warn(window, "Upload file", "The selected file could not be read."); return;
        case ReadResult::Ok: break;
    }
    // The test on the file's own size cannot count the encoding and the file name, so the finished
    // body is measured again before it is sent.
    std::string body = uploadBody(uploadFileName(narrow(path)), bytes);
    if (body.size() > kUploadBodyLimit) {
        warn(window, "Upload file", "The encoded file exceeds the router's 64 KiB upload limit.");
        return;
    }
    runRouterOperation(state, Operation::Upload, "file_upload", std::move(body));
}

// Only sends the request. The file comes with the reply, which onFileReply hands to saveDownload.
void downloadFile(ViewState& state) {
    const FileEntry* entry = selectedEntry(state);
    if (!entry || entry->path.empty()) return;
    runRouterOperation(state, Operation::Download, "file_download", downloadRequestBody(entry->path));
}

// The answer of a download: the file is written here, on the window's thread, as it arrives.
void saveDownload(HWND window, ApiReply& reply) {
    if (reply.outOfMemory || !isOk(reply.answer.root())) {
        warn(window, "Download", errorText(reply.answer.root(), "The router could not provide this file."));
        return;
    }
    // The worker decoded the content; a content that is no text was no file.
    if (reply.answer.get("content_b64").kind() != JsonKind::String) {
        warn(window, "Download", "The router could not provide this file.");
        return;
    }
    // At most 259 bytes of UTF-8, so at most 259 UTF-16 units: the name fits the buffer whole.
    std::wstring name = widen(downloadFileName(reply.answer.get("name").asString("download.bin")));
    wchar_t path[MAX_PATH] = {};
    name.copy(path, MAX_PATH - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = L"All Files (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_OVERWRITEPROMPT;
    // Nothing after the dialog touches the view's state, so viewAlive is not asked here; warn
    // checks the window handle itself.
    if (!GetSaveFileNameW(&dialog)) return;
    if (!writeReplacing(path, reply.content)) warn(window, "Download", "The selected destination could not be written.");
}

void restoreBackup(ViewState& state) {
    const FileEntry* entry = selectedEntry(state);
    if (!entry || !entry->restorable || entry->path.empty()) return;
    // A copy, because the question box pumps messages and a refill meanwhile could leave the entry
    // pointing at old rows.
    const std::string path = entry->path;
    HWND window = state.window;
    std::string question = "Restore backup " + path + " and reboot router?";
    // The second button is the default, so pressing Enter straight away answers No and the router
    // is left alone.
    if (messageBox(window, question, "Restore backup", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES ||
        !viewAlive(window, &state))
        return;
    runRouterOperation(state, Operation::Restore, "file_restore", restoreBody(path));
}

void reportRestore(HWND window, const ApiReply& reply) {
    if (!reply.outOfMemory && isOk(reply.answer.root()))
        MessageBoxW(window, L"Backup restored \u2014 router rebooting.", L"Restore", MB_OK);
    else
        messageBox(window, errorText(reply.answer.root(), "Restore failed"), "Restore", MB_OK);
}

}  // namespace

// True means the command needs no further handling. In a busy Files view every command is
// swallowed that way; in another view the answer is false. Ids not listed, such as Remove, go back
// to the caller.
bool runFileCommand(ViewState& state, int id) {
    if (!isFilesView(state) || !viewIdle(state)) return isFilesView(state);
    switch (id) {
        case kViewUploadId: uploadFile(state); return true;
        case kViewDownloadId: downloadFile(state); return true;
        case kViewRestoreId: restoreBackup(state); return true;
        default: return false;
    }
}

// False leaves the reply to the caller, as for an upload.
bool onFileReply(ViewState& state, Operation operation, ApiReply& reply) {
    switch (operation) {
        case Operation::Download: saveDownload(state.window, reply); return true;
        case Operation::Restore: reportRestore(state.window, reply); return true;
        default: return false;
    }
}

// Runs after each refill of the list, because the refill clears the selection the buttons depend
// on.
void updateFileButtons(ViewState& state) {
    // While a request is out the buttons stay off; the answer puts them back.
    if (!isFilesView(state) || !viewIdle(state)) return;
    FileButtonStates buttons = fileButtonStates(selectedEntry(state));
    enable(state.window, kViewDownloadId, buttons.download);
    enable(state.window, kViewRestoreId, buttons.restore);
    enable(state.window, kViewRemoveId, buttons.remove);
}
