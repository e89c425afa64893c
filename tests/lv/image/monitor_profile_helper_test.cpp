/*
 * Checks which colour profile the helper reports for a display in three settings: with no X server
 * to ask, with a virtual server whose root window carries profile bytes, and after a window
 * changes screens. The tests steer the code through the DISPLAY variable, which belongs to the
 * whole process, so it is set up before a helper is made. Log text is evidence too: a Qt message
 * handler gathers it in one shared list, which a test clears and then counts in. Returned profile
 * handles belong to the caller and are closed here.
 */
#include "lv/image/monitor_profile_helper.h"
#include "lv/image/x11_display_profile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Defined in the source file that includes Xlib. No header is shared, so a parameter list changed
// on one side only shows up when linking.
bool x11_display_answers(const std::string& display_name);
bool x11_set_root_property(const std::string& display_name, const std::string& name,
                           const std::vector<unsigned char>& bytes);

namespace {

QStringList debug_messages;

void collect_messages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    debug_messages.append(text);
}

// Counts messages, not occurrences: a message holding the part twice adds one.
int count_containing(const QString& part)
{
    int n = 0;
    for (const QString& message : debug_messages)
        n += message.contains(part) ? 1 : 0;
    return n;
}

// Takes over the handle: the text is fetched first, then the profile is closed, so the caller must
// not use it again. A null profile is still described but not closed.
QString description_of(cmsHPROFILE profile)
{
    const QString text = lv::monitor_profile_helper::get_profile_description(profile);
    if (profile)
        cmsCloseProfile(profile);
    return text;
}

// Empty when the resource cannot be opened, so callers check for that before publishing the bytes.
std::vector<unsigned char> adobe_bytes()
{
    QFile file(":/data/icc/AdobeRGB1998.icc");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// An Xvfb server on a free display number for the life of the object; DISPLAY points at it.
class virtual_display
{
public:
    // Tries the numbers 91 to 139, passing over those with a lock or socket file. name_ is filled
    // only once a server has answered, so every failure leaves ready() false.
    virtual_display()
    {
        const QString program = QStandardPaths::findExecutable("Xvfb");
        if (program.isEmpty())
            return;
        old_display_ = qgetenv("DISPLAY");
        for (int n = 91; n < 140 && name_.empty(); ++n) {
            if (QFileInfo::exists(QString("/tmp/.X%1-lock").arg(n)) ||
                QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            const std::string name = ":" + std::to_string(n);
            // -noreset: otherwise the server forgets the property when the client that set it leaves.
            server_.start(program,
                          {QString::fromStdString(name), "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24"});
            if (!server_.waitForStarted(5000))
                return;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 10000 && server_.state() == QProcess::Running) {
                // A started process may not accept connections yet, so a real connection is tried
                // every 50 ms, for at most 10 seconds.
                if (x11_display_answers(name)) {
                    name_ = name;
                    break;
                }
                QThread::msleep(50);
            }
            // A silent server is ended and waited for, because a QProcess that still runs cannot
            // be started again for the next number.
            if (name_.empty() && server_.state() == QProcess::Running) {
                server_.kill();
                server_.waitForFinished();
            }
        }
        if (!name_.empty())
            qputenv("DISPLAY", QByteArray::fromStdString(name_));
    }

    ~virtual_display()
    {
        if (old_display_.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", old_display_);
        // Asks politely first and kills after 5 seconds; the wait after the kill lets the process
        // end before server_ is destroyed.
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished();
            }
        }
    }

    bool ready() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

private:
    QProcess server_;
    // Such as ":91"; empty means that no server answered.
    std::string name_;
    QByteArray old_display_;
};

} // namespace

// Runs first: the "taken to be sRGB" message is said once per process.
TEST(monitor_profile_helper, without_a_published_profile_the_display_is_srgb)
{
    const QByteArray old_display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    debug_messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect_messages);
    lv::monitor_profile_helper helper;
    EXPECT_EQ(description_of(helper.get_primary_display_profile()), "sRGB built-in");
    // Asked twice on purpose: the answer stays the same while the message count below stays at 1.
    EXPECT_EQ(description_of(helper.get_primary_display_profile()), "sRGB built-in");
    qInstallMessageHandler(previous);
    EXPECT_EQ(count_containing("taken to be sRGB"), 1);
    EXPECT_TRUE(lv::read_x11_display_profile(0).empty());
    if (!old_display.isEmpty())
        qputenv("DISPLAY", old_display);
}

TEST(monitor_profile_helper, reads_the_profile_published_on_the_root_window)
{
    // Declared first, hence destroyed last: the helper and the window are gone before their server
    // ends.
    virtual_display display;
    if (!display.ready())
        GTEST_SKIP() << "no Xvfb server could be started";
    lv::monitor_profile_helper helper;
    EXPECT_EQ(description_of(helper.get_primary_display_profile()), "sRGB built-in"); // nothing published yet

    const std::vector<unsigned char> adobe = adobe_bytes();
    ASSERT_FALSE(adobe.empty());
    ASSERT_TRUE(x11_set_root_property(display.name(), "_ICC_PROFILE", adobe));
    // The same helper said sRGB a moment ago, so this fails if it keeps its first answer instead
    // of reading the property again.
    EXPECT_EQ(description_of(helper.get_primary_display_profile()), "Adobe RGB (1998) compatible");
    EXPECT_EQ(lv::read_x11_display_profile(0), adobe);
    // Screen 1 has a property of its own and does not fall back to screen 0's, which is already
    // published.
    EXPECT_TRUE(lv::read_x11_display_profile(1).empty());
    ASSERT_TRUE(x11_set_root_property(display.name(), "_ICC_PROFILE_1", {1, 2, 3}));
    // The reader hands over the bytes as they are; that these three form no profile does not
    // matter to it.
    EXPECT_EQ(lv::read_x11_display_profile(1), (std::vector<unsigned char>{1, 2, 3}));

    // The window's display (the primary one here).
    QWindow window;
    // Spans 10 to 210 across and 10 to 110 down, well inside the 640 x 480 screen, hence the one
    // display expected below.
    window.setGeometry(10, 10, 200, 100);
    debug_messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect_messages);
    bool found = false;
    EXPECT_EQ(description_of(helper.get_display_profile(&window, &found)), "Adobe RGB (1998) compatible");
    EXPECT_TRUE(found);
    EXPECT_EQ(count_containing("Rect is"), 1);
    EXPECT_EQ(count_containing("The requested widget is displayed on 1 displays"), 1);

    // Published bytes that are no profile give no profile.
    ASSERT_TRUE(x11_set_root_property(display.name(), "_ICC_PROFILE", {'n', 'o', 't', ' ', 'I', 'C', 'C'}));
    // Null, not the sRGB profile given when nothing is published; there is no handle to close.
    EXPECT_EQ(helper.get_primary_display_profile(), nullptr);
    qInstallMessageHandler(previous);
    EXPECT_EQ(count_containing("cmsOpenProfileFromMem failed"), 1);
}

TEST(monitor_profile_helper, window_moved_announces_a_new_screen)
{
    const QByteArray old_display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    lv::monitor_profile_helper helper;
    QWindow window;
    window.setGeometry(0, 0, 50, 50);
    QStringList announced;
    helper.window_moved(&window); // first sighting: remembered only
    EXPECT_EQ(helper.screen_number, 0);

    QtMessageHandler previous = qInstallMessageHandler(collect_messages);
    debug_messages.clear();
    helper.screen_number = 3; // as if the window came from another screen
    helper.window_moved(&window);
    // Must run before the connection below: with no receiver, the change of screen is only logged.
    EXPECT_EQ(count_containing("Profile not changed or nobody cares about it..."), 1);

    // The receiver owns the profile it is sent and closes it. The lambda runs inside the emit, so
    // the list is filled when window_moved returns.
    QObject::connect(&helper, &lv::monitor_profile_helper::profile_changed,
                     [&announced](cmsHPROFILE profile, const QString& description) {
                         announced.append(description);
                         cmsCloseProfile(profile);
                     });
    helper.screen_number = 3;
    helper.window_moved(&window);
    helper.window_moved(&window); // same screen again: nothing
    qInstallMessageHandler(previous);
    // One entry for two calls: the first moves from screen 3 and announces, the second finds the
    // screen already noted.
    EXPECT_EQ(announced, QStringList{"sRGB built-in"});
    EXPECT_EQ(lv::get_profile_info(nullptr, cmsInfoDescription), "");
    if (!old_display.isEmpty())
        qputenv("DISPLAY", old_display);
}
