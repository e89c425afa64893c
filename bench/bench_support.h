#pragma once

// Helpers shared by the benchmark programs.

#include "home_variables.h"
#include "process_memory.h"

#include "lv/foundation/global_storage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

namespace bench {

// The number of band workers for the calls that follow.
inline void set_workers(int n)
{
    lv::global_storage<std::string, int>::remove("custom_core_count");
    lv::global_storage<std::string, int>::set("custom_core_count", n);
}

// The settings and application data of one benchmark case, in a temporary home of its own that goes with it. The
// window keeps its state and copies of its working images there when it closes and restores them when it opens: a
// case would otherwise start from what the case before it left (a restored 24-megapixel image is memory it holds and
// time it takes), and the order of the cases would change what they measure.
class own_settings
{
public:
    own_settings()
    {
        for (std::size_t i = 0; i < variable_count; ++i) {
            was_set[i] = qEnvironmentVariableIsSet(home_variables[i].name);
            saved[i] = qgetenv(home_variables[i].name);
        }
        set_home_variables(QFile::encodeName(home.path()));
        set_settings_folder(home.path() + "/.config");
    }
    ~own_settings()
    {
        for (std::size_t i = 0; i < variable_count; ++i) {
            if (was_set[i])
                qputenv(home_variables[i].name, saved[i]);
            else
                qunsetenv(home_variables[i].name);
        }
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        set_settings_folder(config.isEmpty() ? qEnvironmentVariable("HOME") + "/.config" : config);
    }
    own_settings(const own_settings&) = delete;
    own_settings& operator=(const own_settings&) = delete;

private:
    // QSettings reads its folder from the environment once per process; QStandardPaths at every call.
    static void set_settings_folder(const QString& folder)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }

    static constexpr std::size_t variable_count = std::size(home_variables);
    QTemporaryDir home;
    bool was_set[variable_count] = {};
    QByteArray saved[variable_count];
};

// The operations print their stopwatch reports; the benchmark output stays readable without them.
struct quiet_stdout
{
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    quiet_stdout() = default;
    quiet_stdout(const quiet_stdout&) = delete;
    quiet_stdout& operator=(const quiet_stdout&) = delete;
    ~quiet_stdout()
    {
        std::cout.rdbuf(saved);
        std::cout.clear();
    }
};

// Figures that a process's history spoils (its peak resident memory) are measured in a fresh process of the
// benchmark program, started on one benchmark: in that process fresh_process() is true and the benchmark hands its
// figures to report_fresh instead of measuring them itself.
constexpr const char* fresh_report_variable = "TQ_BENCH_FRESH_REPORT";

inline bool fresh_process()
{
    return qEnvironmentVariableIsSet(fresh_report_variable);
}

inline void report_fresh(const std::map<std::string, double>& figures)
{
    QFile report(qEnvironmentVariable(fresh_report_variable));
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const auto& [name, value] : figures)
        report.write(QByteArray::fromStdString(name) + ' ' + QByteArray::number(value, 'g', 10) + '\n');
}

// Runs the benchmarks that filter (a regular expression) selects in a fresh process of this program, with the
// extra environment; their figures, or empty with why in failure.
inline std::map<std::string, double> run_fresh(const QString& filter, QString& failure,
                                               const QProcessEnvironment& extra = {})
{
    QTemporaryDir dir;
    const QString report = dir.filePath("figures");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    environment.insert(fresh_report_variable, report);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {"--benchmark_filter=" + filter});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        failure = "the fresh process failed";
        return {};
    }
    std::map<std::string, double> figures;
    QFile file(report);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const QList<QByteArray> fields = line.split(' '); fields.size() == 2)
                figures[fields[0].toStdString()] = fields[1].toDouble();
    if (figures.empty())
        failure = "the fresh process reported nothing";
    return figures;
}

// The processor time of this process and of its ended children (the decoder processes of a load; ExifTool, which
// stays, is not counted), in milliseconds.
struct processor_time
{
    double self_ms = 0, children_ms = 0;
    static processor_time now()
    {
        const auto ms = [](const rusage& usage) {
            return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
                   (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
        };
        rusage self{}, children{};
        ::getrusage(RUSAGE_SELF, &self);
        ::getrusage(RUSAGE_CHILDREN, &children);
        return {ms(self), ms(children)};
    }
};

// Counters of the processor time per iteration since start: the program's and its decoders' (which Google
// Benchmark's CPU column leaves out), and the two together.
inline void count_processor_time(benchmark::State& state, const processor_time& start)
{
    const processor_time end = processor_time::now();
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["program_cpu_ms"] = (end.self_ms - start.self_ms) / iterations;
    state.counters["decoder_cpu_ms"] = (end.children_ms - start.children_ms) / iterations;
    state.counters["whole_cpu_ms"] = (end.self_ms + end.children_ms - start.self_ms - start.children_ms) / iterations;
}

} // namespace bench
