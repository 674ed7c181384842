// The Tools.log text: one process-wide ANSI text holding the current pass, and the file it is appended to.
// Every function may be called from any thread; the text and its lock live until the process ends, so a
// worker still logging while the program exits never touches freed memory.
#pragma once

#include <windows.h>
#include <string>

// Appends raw ANSI bytes (no conversion, no time stamp, no line end).
void AppendToolsLog(const char* bytes, size_t length);
// Wide text in the calling thread's ANSI code page (unmapped characters become its default character); false,
// *ansi unchanged, when it cannot be converted.
bool ToThreadAnsi(const wchar_t* text, size_t count, std::string* ansi);
// Converts wide text to the calling thread's ANSI code page (unmapped characters become its default character)
// and appends the bytes. Returns false when the conversion failed; nothing is appended then.
bool AppendToolsLogWide(const wchar_t* text, size_t count);
// Appends wide text to *text in the calling thread's ANSI code page, as a log text that goes to Tools.log later
// holds it; nothing when text is null or the conversion fails.
void AppendThreadAnsi(std::string* text, const std::wstring& wide);
// AppendToolsLogWide's shape: what an item that takes its log sink as an argument calls (tests pass a recorder).
using ToolsLogSink = bool (*)(const wchar_t* text, size_t count);
// Replaces the whole text by the pass header "StartTime:Y-M-D h:m:s\r\n\r\n" for the given local time.
void ResetToolsLog(const SYSTEMTIME& now);
void ResetToolsLog();
// Appends the text to Tools.log (replacing the file when it has grown past 1 MiB). The text is kept.
// Returns FALSE, having written nothing, when the folder is unknown or cannot be trusted (see
// support/win/program_folder_win.h) or Tools.log is a link or has another name; FALSE too when the file could
// not be opened or fully written.
BOOL FlushToolsLog();

// The pass trailer: CR LF, 69 equals signs, two CR LF.
void AppendToolsLogTrailer();

// A copy of the current text (for tests and the demo's report).
std::string CopyToolsLogText();
// "<all-users application data>\vornaTools\Tools.log", or empty when that folder cannot be found.
std::wstring ToolsLogPath();

// Size above which a flush replaces Tools.log instead of appending to it.
constexpr ULONGLONG kToolsLogLimit = 0x100000;
