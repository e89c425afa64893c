/*
 * Copies of what goes to std::cout and std::cerr collect in a byte buffer, from any thread; a
 * timer in the GUI thread moves them into the text of a category named after the application,
 * while the window is visible. Each category keeps its full text apart from its view, so the view
 * can be rebuilt whenever the filter changes. The buffer is shared under a mutex; categories,
 * commands and widgets have no lock and belong to the GUI thread. The application name has to be
 * set before the log is created, since it names the first tab and receives the captured text.
 */
#include "lv/shell/application_log.h"

#include "lv/shell/message_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QStringList>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>

#include <atomic>
#include <iostream>

namespace lv {

namespace {

application_log* the_instance = nullptr;
// Set by the first object that captures: the standard streams belong to the whole process, so a
// second log object must not capture them too.
std::atomic<bool> any_installed{false};

const QString separator = QString(80, QLatin1Char('-'));

// Length of the end of text that is the start of an unfinished UTF-8 sequence (kept for the next transfer).
std::size_t unfinished_utf8_tail(const std::string& text)
{
    const std::size_t size = text.size();
    // A UTF-8 sequence has at most four bytes, so an unfinished one has at most three. Example:
    // the euro sign is E2 82 AC. Text ending in E2 82 meets a continuation byte at back = 1, then
    // the lead byte at back = 2 with length 3, and 2 is returned. Once AC has arrived, the lead
    // byte is found at back = 3, 3 > 3 fails and nothing is held back.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte: look further back for the lead byte
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0)
            length = 2;
        else if ((byte & 0xF0) == 0xE0)
            length = 3;
        else if ((byte & 0xF8) == 0xF0)
            length = 4;
        return length > back ? back : 0;
    }
    // Reached for empty text or when only continuation bytes were met, as at the end of a complete
    // four-byte sequence: nothing to hold back.
    return 0;
}

// Appends as a new paragraph, always as plain text: log lines are not markup.
void append_paragraph(QTextEdit* view, QString data)
{
    // The next call starts its own paragraph, so a final newline kept here would show as an empty
    // line between the two. Only one is dropped; further ones are meant as blank lines.
    if (data.endsWith(QLatin1Char('\n')))
        data.chop(1);
    // A cursor of its own leaves the user's cursor and selection in the view alone.
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    // A new document already has one empty paragraph, which the first text fills.
    if (!view->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(data);
}

void scroll_to_end(QTextEdit* view)
{
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

} // namespace

application_log::application_log(QObject* parent) : QObject(parent), transfer_timer_(this)
{
    transfer_timer_.setInterval(100);
    connect(&transfer_timer_, &QTimer::timeout, this, &application_log::transfer);
    transfer_timer_.start();

    // Without a parent, the log is a separate window, and the destructor has to delete it.
    window_ = new QWidget;
    window_->resize(800, 300);
    window_->setWindowTitle(tr("Application Log"));
    // An open log window must not keep the application running after its last ordinary window has
    // closed.
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    auto* grid = new QGridLayout(window_);

    filter_ = new QLineEdit(window_);
    filter_->setPlaceholderText(QStringLiteral("Filter..."));
    filter_->setClearButtonEnabled(true);
    grid->addWidget(filter_, 0, 0);

    save_button_ = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), tr("Save to disk"), window_);
    grid->addWidget(save_button_, 0, 2);
    clear_button_ = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Clear log"), window_);
    grid->addWidget(clear_button_, 0, 3);
    network_button_ = new QPushButton(tr("Network report"), window_);
    grid->addWidget(network_button_, 0, 4);

    tabs_ = new QTabWidget(window_);
    tabs_->setTabBarAutoHide(true);
    grid->addWidget(tabs_, 1, 0, 1, 5);

    // Only the visible tab is filtered while typing; the others catch up in the currentChanged
    // handler below, when they are selected.
    connect(filter_, &QLineEdit::textChanged, this, [this] {
        if (tabs_->currentIndex() >= 0)
            refilter_current();
    });
    connect(filter_, &QLineEdit::returnPressed, this, &application_log::run_console_command);
    connect(save_button_, &QPushButton::clicked, this, &application_log::save_clicked);
    connect(clear_button_, &QPushButton::clicked, this, &application_log::clear_log);
    connect(network_button_, &QPushButton::clicked, this, &application_log::show_network_report);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0)
            refilter_current();
    });

    // Has to come last: adding the first tab emits currentChanged at once, and that handler reads
    // the filter field and the tabs.
    category_named(QCoreApplication::applicationName());
}

application_log::~application_log()
{
    // The captures call back into this object, so they end before anything they lead to is taken
    // down.
    if (installed_) {
        capture_out_.reset();
        capture_err_.reset();
    }
    transfer_timer_.stop();
    window_->close();
    // Widgets may only be deleted while the application object still exists; when it is being destroyed
    // (its children go last) the process is ending anyway.
    if (QCoreApplication::instance() != nullptr)
        delete window_;
    if (the_instance == this)
        the_instance = nullptr;
}

void application_log::init(QObject* parent)
{
    if (the_instance != nullptr)
        return;
    the_instance = new application_log(parent);
    the_instance->install();
}

application_log* application_log::instance()
{
    return the_instance;
}

void application_log::install()
{
    // A repeated call does nothing. Another log object gets neither the capture nor "help", but
    // still shows what is passed to add_data.
    if (installed_ || any_installed.exchange(true))
        return;
    installed_ = true;
    const auto copy = [this](const char* data, std::size_t size) { append_capture(data, size); };
    capture_out_ = std::make_unique<copy_streambuf<char>>(std::cout, copy);
    capture_err_ = std::make_unique<copy_streambuf<char>>(std::cerr, copy);
    add_command(
        QStringLiteral("help"), [this](const QString&) { print_help(); }, false);
}

// Runs in whichever thread prints. Nothing in here may print to the captured streams: that would
// come back to this method and lock the same mutex twice.
void application_log::append_capture(const char* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(capture_mutex_);
    capture_.append(data, size);
    // Nothing is taken while the window is hidden: keep the newest part, from a line start on.
    if (capture_.size() > capture_limit + capture_limit / 16) {
        std::size_t cut = capture_.size() - capture_limit;
        const std::size_t line_start = capture_.find('\n', cut);
        // At 4456449 bytes the cut is first 262145, then moves behind the next newline so that the
        // kept text starts with a whole line. Without a newline the cut stays where it is.
        cut = line_start == std::string::npos ? cut : line_start + 1;
        capture_.erase(0, cut);
    }
}

void application_log::transfer()
{
    if (!window_->isVisible())
        return;
    // The bytes are moved out under the lock and shown after it is released. Printing threads then
    // do not wait for the widgets, and output caused by the update cannot block on the mutex.
    std::string taken;
    {
        std::lock_guard<std::mutex> lock(capture_mutex_);
        const std::size_t keep = unfinished_utf8_tail(capture_);
        taken.assign(capture_, 0, capture_.size() - keep);
        capture_.erase(0, capture_.size() - keep);
    }
    if (!taken.empty())
        add_data(QCoreApplication::applicationName(), QString::fromUtf8(taken.data(), static_cast<int>(taken.size())));
}

// Finds a category or creates it together with its tab. The returned reference stays valid when
// more categories are added, as std::map does not move its elements.
application_log::category& application_log::category_named(const QString& name)
{
    auto found = categories_.find(name);
    if (found != categories_.end())
        return found->second;
    category& created = categories_[name];
    created.name = name;
    created.view = new QTextEdit(window_);
    created.view->setReadOnly(true);
    created.view->setAcceptRichText(false);
    // Entry and view must be complete before this call. For the first tab, addTab emits
    // currentChanged, which leads through refilter_current back into category_named; it has to
    // find this entry and its view there.
    created.tab_index = tabs_->addTab(created.view, name);
    return created;
}

void application_log::add_data(const QString& name, const QString& data)
{
    category& target = category_named(name);
    // The full text grows whatever the filter says, so lines hidden now return when the filter is
    // cleared.
    target.text += data;
    if (filter_->text().isEmpty())
        append_paragraph(target.view, data);
    else
        target.view->setPlainText(filtered(target.text));
    // A view with the keyboard focus is not scrolled to the end, since someone may be reading or
    // selecting in it.
    if (!target.view->hasFocus())
        scroll_to_end(target.view);
}

QString application_log::filtered(const QString& text) const
{
    const QString filter = filter_->text();
    if (filter.isEmpty())
        return text;
    // With a filter, blank lines are dropped and each match ends in a newline; case is ignored, so
    // "error" keeps "ERROR: disk". Without one, the text is returned unchanged.
    QString result;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(filter, Qt::CaseInsensitive))
            result += line + QLatin1Char('\n');
    return result;
}

void application_log::refilter_current()
{
    // The tab's title is the key of its category, so the two must stay equal. Callers ensure that
    // a tab is selected; an index of -1 would give an empty title and create a category for it.
    category& current = category_named(tabs_->tabText(tabs_->currentIndex()));
    current.view->setPlainText(filtered(current.text));
    scroll_to_end(current.view);
}

void application_log::run_console_command()
{
    if (tabs_->currentIndex() < 0)
        return;
    const QString text = filter_->text();
    const QString lower = text.toLower();
    const command* chosen = nullptr;
    int chosen_length = 0;
    for (const auto& [name, entry] : commands_) {
        // The longest matching name wins, whatever the order in the map. With "log" and "log
        // level" registered, "Log level 3" matches both; nine characters beat three, and the
        // handler gets " 3", leading blank included. No word boundary is needed: "helpme" runs
        // "help" with "me".
        if (lower.startsWith(name) && (chosen == nullptr || name.size() > chosen_length)) {
            chosen = &entry;
            chosen_length = name.size();
        }
    }
    // Not a command: the text stays in the field as a filter.
    if (chosen == nullptr)
        return;
    const command_handler handler = chosen->handler;
    handler(text.mid(chosen_length));
    // Emits textChanged, so the current tab shows its full text again.
    filter_->clear();
}

void application_log::add_command(const QString& name, command_handler handler, bool hidden)
{
    commands_.emplace(name.toLower(), command{std::move(handler), hidden});
}

// Printed to std::cout, so with the capture installed the list appears in the log itself. Hidden
// commands are left out here but run like the others.
void application_log::print_help() const
{
    std::cout << "List of commands:" << std::endl;
    for (const auto& [name, entry] : commands_)
        if (!entry.hidden)
            std::cout << "    " << name << std::endl;
}

void application_log::install_shortcuts(QWidget* widget)
{
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, widget);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &application_log::open_log_window);
    }
}

// Once the window is visible, the next timer tick, normally within 100 ms, brings in the text held
// back so far.
void application_log::open_log_window()
{
    if (window_->isVisible())
        window_->activateWindow();
    else
        window_->show();
}

QString application_log::save_text()
{
    QString text;
    text +=
        "Application: " + QCoreApplication::applicationName() + " (" + QCoreApplication::applicationVersion() + ")\n";
    text += "Installed at: " + QCoreApplication::applicationDirPath() + "\n";
    text += "Date: " + QDateTime::currentDateTime().toString(Qt::TextDate) + "\n";
    text += separator + "\n";
    text += network_report();
    text += separator + "\n" + "\n";
    const QString application_name = QCoreApplication::applicationName();
    // The application's own log comes first and has no heading of its own; the other categories
    // follow in name order, each below a separator and its name.
    text += category_named(application_name).text;
    for (const auto& [name, entry] : categories_)
        if (name != application_name)
            text += "\n\n" + separator + "\nApplication: " + name + "\n" + entry.text;
    return text;
}

QString application_log::save_log()
{
    const QString file_name =
        QCoreApplication::applicationName() + " Log " + QString::number(QDateTime::currentSecsSinceEpoch()) + ".log";
    const QByteArray bytes = save_text().toUtf8();
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/" + file_name;

    // Unbuffered, so that a short write is seen here and not lost in a later flush.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        hand_up({failure::level::warning, tr("Failed to save application logs"),
                 tr("Can't save the application logs to\n%1\n\nYou might not have write permission or the disk "
                    "might be full.")
                     .arg(path)});
        return QString();
    }
    const qint64 written = file.write(bytes);
    const bool complete = written == bytes.size();
    if (!complete) {
        hand_up({failure::level::warning, tr("Failed to save application logs"),
                 tr("Failed to write the complete application logs to\n%1\n\nCould only write %2/%3 bytes. The disk "
                    "might be full.")
                     .arg(path)
                     .arg(std::max<qint64>(written, 0))
                     .arg(bytes.size())});
    }
    if (!file.flush())
        qDebug() << "Failed to flush logfile QFile instance.";
    file.close();
    return complete ? path : QString();
}

void application_log::hand_up(const failure& failed)
{
    // A failure printed here is kept to one line by turning its newlines into blanks.
    if (report)
        report(failed);
    else
        std::cerr << failed.title.toStdString() << ": " << QString(failed.text).replace('\n', ' ').toStdString()
                  << std::endl;
}

void application_log::save_clicked()
{
    const QString path = save_log();
    // An empty path needs no message: save_log has already handed the failure up.
    if (!path.isEmpty())
        message_box::information(window_, tr("Application logs saved"),
                                 tr("The application logs were saved to\n%1").arg(path), QMessageBox::Ok,
                                 QMessageBox::NoButton);
}

void application_log::clear_log()
{
    const auto answer = message_box::question(window_, tr("Clear application logs"),
                                              tr("Do you really want to clear the application logs?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Closing the box without an answer also keeps the logs.
    if (answer != QMessageBox::Yes)
        return;
    for (auto& [name, entry] : categories_) {
        // Text and view are cleared together; with the text left, the next filter change would
        // bring the old lines back.
        entry.text.clear();
        entry.view->clear();
    }
}

QString application_log::network_report()
{
    static const std::pair<QNetworkInterface::InterfaceFlag, const char*> flag_names[] = {
        {QNetworkInterface::IsUp, "IsUp"},
        {QNetworkInterface::IsRunning, "IsRunning"},
        {QNetworkInterface::CanBroadcast, "CanBroadcast"},
        {QNetworkInterface::IsLoopBack, "IsLoopBack"},
        {QNetworkInterface::IsPointToPoint, "IsPointToPoint"},
        {QNetworkInterface::CanMulticast, "CanMulticast"},
    };
    QString report;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        report += "Interface: " + interface.name() + " (" + interface.humanReadableName() +
                  ") HW: " + interface.hardwareAddress() + "\n";
        QStringList flags;
        for (const auto& [flag, flag_name] : flag_names)
            if (interface.flags().testFlag(flag))
                flags << QString::fromLatin1(flag_name);
        // One line of names per interface, such as "IsUp|IsRunning"; it stays empty when no flag
        // is set.
        report += "\t" + flags.join(QLatin1Char('|')) + "\n";
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            report += "\tAddress: " + entry.ip().toString() + "/" + QString::number(entry.prefixLength()) + "\n";
    }
    return report;
}

void application_log::show_network_report()
{
    // No one keeps this pointer: the window has no parent and deletes itself when closed. It shows
    // the state at the time of the click.
    auto* view = new QTextEdit;
    view->setWindowTitle(tr("Network report"));
    view->setWindowModality(Qt::ApplicationModal);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setReadOnly(true);
    view->setLineWrapMode(QTextEdit::NoWrap);
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    view->setFont(font);
    view->setPlainText(network_report());
    view->setMinimumSize(view->sizeHint());
    view->show();
}

} // namespace lv
