/*
 * Points the code under test at a Photoshop simulator through two process-wide environment
 * variables, and checks script syntax with a separate node process. A test creates a
 * simulated_photoshop, passes documents in with set_state, runs a transfer and reads the outcome
 * with state; both calls go through one JSON file in a temporary folder. As the environment is
 * shared by the whole process, these objects must be destroyed in the reverse order of their
 * creation.
 */
#pragma once

#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Points the script-host road at a program for the life of the object and restores it after.
class script_host_scope
{
public:
    explicit script_host_scope(const QString& program)
        : had_(qEnvironmentVariableIsSet("TONEQUILL_PHOTOSHOP_HOST")), old_(qgetenv("TONEQUILL_PHOTOSHOP_HOST"))
    {
        // An empty program removes the variable instead of setting it to an empty value.
        if (program.isEmpty())
            qunsetenv("TONEQUILL_PHOTOSHOP_HOST");
        else
            qputenv("TONEQUILL_PHOTOSHOP_HOST", program.toLocal8Bit());
    }
    ~script_host_scope()
    {
        if (had_)
            qputenv("TONEQUILL_PHOTOSHOP_HOST", old_);
        else
            qunsetenv("TONEQUILL_PHOTOSHOP_HOST");
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    script_host_scope(const script_host_scope&) = delete;
    script_host_scope& operator=(const script_host_scope&) = delete;

private:
    // Kept apart from old_ because qgetenv returns an empty array both for an unset variable and
    // for an empty one.
    bool had_;
    QByteArray old_;
};

// The simulated Photoshop of tests/app/photoshop/photoshop_host_simulator.cpp with its state in a
// file of its own: documents go in before a transfer, the record of what the scripts did comes out.
class simulated_photoshop
{
public:
    simulated_photoshop() : host_(binary_path("tests/photoshop_host_simulator"))
    {
        qputenv("PHOTOSHOP_SIMULATOR_STATE", state_path().toLocal8Bit());
        set_state(QJsonObject{});
    }
    // The state variable is removed, not put back to an earlier value, so two of these objects
    // must not overlap.
    ~simulated_photoshop() { qunsetenv("PHOTOSHOP_SIMULATOR_STATE"); }

    QString state_path() const { return folder_.filePath("state.json"); }

    // Replaces the whole state. ASSERT_TRUE returns from this function only, which is why it is
    // void; the caller carries on after a failure.
    void set_state(const QJsonObject& state)
    {
        QFile file(state_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(state).toJson());
    }

    // Gives an empty object when the file can't be opened or holds no JSON object.
    QJsonObject state() const
    {
        QFile file(state_path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // One open document of the size and colour whose layers are selected as the flags say.
    static QJsonObject document(int width, int height, std::initializer_list<bool> selected_layers = {false},
                                QJsonArray color = {200, 120, 40})
    {
        QJsonArray layers;
        int n = 0;
        for (bool selected : selected_layers)
            layers.append(QJsonObject{{"name", QString("Layer %1").arg(++n)}, {"selected", selected}});
        // The active number matches the id of the single document. Flags {false, true} give "Layer
        // 1" unselected and "Layer 2" selected.
        return QJsonObject{{"documents", QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "photo"},
                                                                {"width", width},
                                                                {"height", height},
                                                                {"color", color},
                                                                {"layers", layers}}}},
                           {"active", 1}};
    }

private:
    // Declared before host_, so the folder is deleted only after the host variable is restored.
    QTemporaryDir folder_;
    script_host_scope host_;
};

// Whether the text parses as ECMAScript 3, the language of Photoshop's ExtendScript; the error
// message otherwise.
inline QString es3_parse_error(const QString& script)
{
    const QString acorn = source_path("build/npm/node_modules/acorn");
    if (!QFile::exists(acorn + "/package.json"))
        return "acorn is not installed under build/npm (scripts/install-deps.sh --tests installs it)";
    QProcess node;
    // With -e there is no script file, so acorn's path is process.argv[1]. The script itself goes
    // through standard input and needs no quoting.
    node.start("node", {"-e",
                        "const acorn = require(process.argv[1]);"
                        "let text = ''; process.stdin.setEncoding('utf8');"
                        "process.stdin.on('data', d => text += d);"
                        "process.stdin.on('end', () => {"
                        "  try { acorn.parse(text, {ecmaVersion: 3}); }"
                        "  catch (e) { console.log(e.message); process.exit(1); } });",
                        acorn});
    if (!node.waitForStarted())
        return "node does not start";
    node.write(script.toUtf8());
    // The program parses only at the end of its input; with the channel left open it would wait
    // until the timeout.
    node.closeWriteChannel();
    if (!node.waitForFinished(60000))
        return "node gave no answer";
    // The exit code means something only after a normal exit, so both are tested.
    if (node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0)
        return QString();
    return QString::fromUtf8(node.readAllStandardOutput() + node.readAllStandardError()).trimmed();
}
