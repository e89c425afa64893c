#pragma once

#include <QString>

namespace lv {

// How long a script host may take before its answer is given up.
constexpr int photoshop_script_timeout_ms = 60000;
// The most of an answer that is read (answers are short texts): a host that says more is given up.
constexpr qint64 photoshop_answer_limit_bytes = 1 << 20;

// Runs a script text in the running Photoshop and returns Photoshop's answer as text.
//
// Linux has no scripting bridge to Photoshop. The program named by the environment variable
// TONEQUILL_PHOTOSHOP_HOST stands in for it: it is started without a shell, gets the script on its
// standard input and answers on its standard output (one trailing line break is dropped). Without
// that variable, and when the program does not start, exits with an error, outlasts the timeout or
// answers more than photoshop_answer_limit_bytes, the answer is empty, which every caller treats as failure.
QString run_photoshop_script(const QString& script, int timeout_ms = photoshop_script_timeout_ms);

} // namespace lv
