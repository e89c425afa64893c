#pragma once

#include <string>
#include <vector>

namespace lv {

// Keeps the messages FreeImage's plugins send on this thread while an instance lives (they still go to standard
// error), so that a decoder that reads a damaged file as far as it goes can be told from one that read it whole.
class freeimage_message_log
{
public:
    freeimage_message_log();
    ~freeimage_message_log();
    freeimage_message_log(const freeimage_message_log&) = delete;
    freeimage_message_log& operator=(const freeimage_message_log&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }
    // The first message that says the data ended early or is corrupt; empty when none does.
    std::string damage() const;

    // Called by the process-wide FreeImage message handler.
    static void record(const char* message);

private:
    freeimage_message_log* previous_;
    std::vector<std::string> messages_;
};

} // namespace lv
