// The dependency script, run against stand-ins for dpkg-query, apt-get and npm: what ./run.sh installs is what the
// program builds and runs with, and it never needs the npm registry.

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct script_run
{
    int exit_code = -1;
    QStringList installed; // what apt-get was asked to install
    bool sudo_called = false;
    bool npm_called = false;
    QString output;
};

// Who runs the script: root, a user with sudo, or a user on a system without sudo.
enum class runner
{
    root,
    sudo_user,
    user_without_sudo
};

void write_program(const QString& path, const QByteArray& text)
{
    write_file(path, "#!/bin/sh\n" + text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs a copy of the script (so that its npm folder is the copy's) with every package missing or every one present,
// and an npm whose registry cannot be reached. Its PATH holds the stand-ins and the few real tools it uses, so that
// whether sudo is there does not depend on the machine.
script_run run_script(const QStringList& arguments, bool all_installed, runner by = runner::root)
{
    QTemporaryDir root;
    EXPECT_TRUE(root.isValid());
    const QString bin = root.filePath("bin"), log = root.filePath("log");
    QDir().mkpath(bin);
    QDir().mkpath(root.filePath("scripts"));
    EXPECT_TRUE(QFile::copy(source_path("scripts/install-deps.sh"), root.filePath("scripts/install-deps.sh")));
    for (const char* tool : {"grep", "mkdir", "dirname"})
        EXPECT_TRUE(QFile::link(QString("/usr/bin/") + tool, bin + "/" + tool)) << tool;
    write_program(bin + "/dpkg-query", all_installed ? "printf 'install ok installed'\n"
                                                     : "echo \"no packages found matching $4\" >&2\nexit 1\n");
    write_program(bin + "/apt-get", "echo \"apt-get $*\" >> '" + log.toUtf8() + "'\n");
    write_program(bin + "/id", by == runner::root ? "echo 0\n" : "echo 1000\n");
    if (by == runner::sudo_user)
        write_program(bin + "/sudo", "echo sudo >> '" + log.toUtf8() + "'\nexec \"$@\"\n");
    write_program(bin + "/npm", "echo npm >> '" + log.toUtf8() + "'\necho 'npm error code ENOTCACHED' >&2\nexit 1\n");

    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", bin);
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start("/bin/bash", QStringList{root.filePath("scripts/install-deps.sh")} + arguments);
    EXPECT_TRUE(script.waitForFinished(60000));
    script_run run;
    run.exit_code = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    run.output = QString::fromUtf8(script.readAll());
    for (const QString& line : QString::fromUtf8(read_file(log)).split('\n', Qt::SkipEmptyParts)) {
        if (line == "npm")
            run.npm_called = true;
        else if (line == "sudo")
            run.sudo_called = true;
        else if (line.startsWith("apt-get install"))
            run.installed += line.split(' ', Qt::SkipEmptyParts).mid(2);
    }
    return run;
}

const QStringList program_packages = {"libfreeimage-dev",       "libraw-dev",  "liblcms2-dev",
                                      "libimage-exiftool-perl", "qtbase5-dev", "fonts-freefont-ttf"};
const QStringList test_only_packages = {
    "libgtest-dev", "libbenchmark-dev", "xvfb",        "opencolorio-tools",  "rawtran-doc", "libjxl-testdata", "nodejs",
    "npm",          "ffmpeg",           "locales-all", "qtdeclarative5-dev", "imagemagick", "libvips-tools",   "bindfs",
    "ntfs-3g"};

} // namespace

TEST(install_deps, the_run_command_installs_what_the_program_needs_and_never_asks_npm)
{
    const script_run missing = run_script({}, false);
    EXPECT_EQ(missing.exit_code, 0);
    EXPECT_FALSE(missing.npm_called);
    for (const QString& package : program_packages)
        EXPECT_TRUE(missing.installed.contains(package)) << package.toStdString();
    for (const QString& package : test_only_packages)
        EXPECT_FALSE(missing.installed.contains(package)) << package.toStdString();

    const script_run present = run_script({}, true);
    EXPECT_EQ(present.exit_code, 0);
    EXPECT_FALSE(present.npm_called);
    EXPECT_TRUE(present.installed.isEmpty());
}

TEST(install_deps, the_test_command_installs_the_test_tools_and_fails_when_npm_cannot_fetch)
{
    const script_run run = run_script({"--tests"}, false);
    // Node.js among them: the script's PATH has no node.
    for (const QString& package : program_packages + test_only_packages)
        EXPECT_TRUE(run.installed.contains(package)) << package.toStdString();
    EXPECT_TRUE(run.npm_called);
    EXPECT_NE(run.exit_code, 0);
    // npm's error alone would not say what the tests need, nor how to give it without the registry.
    EXPECT_TRUE(run.output.contains("The tests need acorn 8 from the npm registry")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("'npm pack acorn@8'")) << run.output.toStdString();
    EXPECT_TRUE(
        QRegularExpression("'npm install --prefix \"/[^\"]+/build/npm\" --no-save /full/path/to/acorn-8\\.\\*\\.tgz'")
            .match(run.output)
            .hasMatch())
        << run.output.toStdString();

    EXPECT_EQ(run_script({"--test"}, true).exit_code, 2);
}

// A user with sudo installs through it as root does without; a user on a system without sudo (Debian installed with a
// root password) is told what is missing and the one command root runs, and nothing is tried.
TEST(install_deps, a_user_without_sudo_is_told_the_missing_packages_and_the_command_for_root)
{
    const script_run as_root = run_script({}, false, runner::root);
    EXPECT_EQ(as_root.exit_code, 0);
    EXPECT_FALSE(as_root.sudo_called);
    const script_run with_sudo = run_script({}, false, runner::sudo_user);
    EXPECT_EQ(with_sudo.exit_code, 0);
    EXPECT_TRUE(with_sudo.sudo_called);
    EXPECT_EQ(with_sudo.installed, as_root.installed);
    EXPECT_FALSE(as_root.installed.isEmpty());

    for (const QStringList& arguments : {QStringList{}, QStringList{"--tests"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const script_run run = run_script(arguments, false, runner::user_without_sudo);
        const std::string said = run.output.toStdString();
        EXPECT_NE(run.exit_code, 0) << said;
        EXPECT_TRUE(run.installed.isEmpty());
        EXPECT_FALSE(run.npm_called);
        EXPECT_FALSE(run.output.contains("command not found")) << said;
        // The packages are named, and the command installs exactly the missing ones, all of them.
        const QRegularExpressionMatch named =
            QRegularExpression("^Missing Debian packages: (.+)$", QRegularExpression::MultilineOption)
                .match(run.output);
        ASSERT_TRUE(named.hasMatch()) << said;
        const QRegularExpressionMatch command =
            QRegularExpression("^  apt-get install --no-install-recommends (.+)$", QRegularExpression::MultilineOption)
                .match(run.output);
        ASSERT_TRUE(command.hasMatch()) << said;
        const QStringList missing = named.captured(1).split(' ', Qt::SkipEmptyParts);
        EXPECT_EQ(command.captured(1).split(' ', Qt::SkipEmptyParts), missing);
        EXPECT_TRUE(run.output.contains("as root")) << said;
        const QStringList expected = arguments.isEmpty() ? program_packages : program_packages + test_only_packages;
        for (const QString& package : expected)
            EXPECT_TRUE(missing.contains(package)) << package.toStdString();
        if (arguments.isEmpty()) {
            for (const QString& package : test_only_packages)
                EXPECT_FALSE(missing.contains(package)) << package.toStdString();
        }
    }

    // Nothing missing: nothing to ask of root, and the run goes on.
    const script_run present = run_script({}, true, runner::user_without_sudo);
    EXPECT_EQ(present.exit_code, 0) << present.output.toStdString();
    EXPECT_TRUE(present.installed.isEmpty());
    EXPECT_FALSE(present.output.contains("Missing")) << present.output.toStdString();
}
