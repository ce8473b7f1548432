// The file behind the file output; used only on its queue's worker thread.
//
// A log file is appended to, never truncated or replaced, and only when it
// is a regular file with one name, reached without a symbolic link in its
// last component: a path from outside cannot make the audio server
// overwrite a file, write into a device or a FIFO, or follow a symbolic or
// hard link planted in a writable folder. A file it creates gets the mode
// fopen would give (0666 less the process mask); the mask is never touched.
#pragma once

#include <stdio.h>

#include <cstddef>
#include <string>

namespace OrvexFX {

class FileWriter {
  public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Closes the open file, then opens path for appending ("a" or "a+"; the
    // only modes a log file is opened with). On failure logs "FileWriter::Open
    // %s fail %s" to the Android log and returns false; writes are then
    // discarded until an open succeeds.
    bool Open(const std::string& path, const std::string& mode);
    void Close();
    // Writes the text when a file is open.
    void Write(const std::string& text);
    void Write(const char* text, size_t length);
    void Flush();
    bool IsOpen() const { return m_pFile != nullptr; }

  private:
    FILE* m_pFile = nullptr;
};

}  // namespace OrvexFX
