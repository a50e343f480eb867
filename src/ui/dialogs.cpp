/*
 * Shows the program's message, yes/no and input boxes, opens addresses in the browser, and reads
 * and writes the clipboard, pointer position, resources and desktop folder. Each box and browser
 * call first fills a BoxRequest. It hands that request to the process-wide answerer when one is
 * set, and otherwise shows a Qt dialog or starts a launcher itself. set_box_answerer swaps that
 * answerer and hands back the old one, so replies can be supplied without any window appearing.
 * Every text crosses to and from Qt through the qt_text conversions.
 */
#include "ui/dialogs.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <limits>
#include <memory>

#include "text/codepage.h"
#include "ui/qt_text.h"

namespace xlt::ui {
namespace {

// One answerer for the whole process, made on first use; while it tests false, every box is shown
// for real.
BoxAnswerer& answerer() {
    static BoxAnswerer instance;
    return instance;
}

QWidget* owner_widget(const Window* owner) {
    return owner != nullptr ? owner->widget() : nullptr;
}

// Blocks in exec() until the box closes, then maps the pressed button to an Answer.
Answer show_message_box(const BoxRequest& request, const Window* owner) {
    QMessageBox box(owner_widget(owner));
    box.setWindowTitle(to_qstring(request.title));
    box.setText(to_qstring_lines(request.text));
    box.setIcon(QMessageBox::NoIcon);
    // Without an owner the box blocks input to every window of the program, not just one.
    if (owner == nullptr) {
        box.setWindowModality(Qt::ApplicationModal);
    }
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    if (request.buttons == Buttons::yes_no) {
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        // Only Answer::no makes No the default; any other default_answer picks Yes.
        box.setDefaultButton(request.default_answer == Answer::no ? no : yes);
        if (request.close_cancels) {
            // The box closes only through its escape button; an unseen one stands for
            // "no answer".
            cancel = box.addButton(QMessageBox::Cancel);
            // Hidden but set as escape button, so Esc or closing the box reports it and the result
            // falls through to Answer::cancel.
            cancel->hide();
            box.setEscapeButton(cancel);
        } else {
            // Here Esc or closing the box counts as No.
            box.setEscapeButton(no);
        }
    } else {
        QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    box.exec();
    // An OK-only box answers ok however it was closed.
    if (request.buttons == Buttons::ok) {
        return Answer::ok;
    }
    if (box.clickedButton() == yes) {
        return Answer::yes;
    }
    return box.clickedButton() == no ? Answer::no : Answer::cancel;
}

std::optional<Text> show_input_box(const BoxRequest& request, std::string_view initial,
                                   const Window* owner) {
    QInputDialog dialog(owner_widget(owner));
    dialog.setWindowTitle(to_qstring(request.title));
    dialog.setLabelText(to_qstring(request.text));
    // The line's own limit (32,767 characters) would cut a longer paste without a word;
    // the caller decides what is too long.
    dialog.setInputMode(QInputDialog::TextInput);
    // When no line edit is found, the dialog's own length limit stays.
    if (auto* line = dialog.findChild<QLineEdit*>()) {
        line->setMaxLength(std::numeric_limits<int>::max());
    }
    dialog.setTextValue(to_qstring(initial));
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // Cancel, Esc and closing all give nullopt, as does an empty answer never being returned for
    // them.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return to_text(dialog.textValue());
}

}  // namespace

// The old answerer is handed back so the caller can restore it later.
BoxAnswerer set_box_answerer(BoxAnswerer replacement) {
    BoxAnswerer previous = std::move(answerer());
    answerer() = std::move(replacement);
    return previous;
}

Text default_box_title() {
    return text::utf8_to_gbk("信息：");
}

Answer message_box(std::string_view text, Buttons buttons, std::optional<std::string_view> title,
                   const Window* owner) {
    BoxRequest request;
    request.kind = BoxKind::message;
    // Only an absent title takes the default; an empty title given is shown empty.
    request.title = title ? Text(*title) : default_box_title();
    request.text = Text(text);
    request.buttons = buttons;
    request.owned = owner != nullptr;
    if (answerer()) {
        return answerer()(request).answer;
    }
    return show_message_box(request, owner);
}

Answer ask_yes_no(std::string_view text, std::string_view title, Answer default_answer,
                  const Window* owner) {
    BoxRequest request;
    request.kind = BoxKind::message;
    request.title = Text(title);
    request.text = Text(text);
    request.buttons = Buttons::yes_no;
    request.owned = owner != nullptr;
    request.default_answer = default_answer;
    // Closing the question gives cancel, telling it apart from a real No.
    request.close_cancels = true;
    if (answerer()) {
        return answerer()(request).answer;
    }
    return show_message_box(request, owner);
}

std::optional<Text> input_box(std::string_view prompt, std::string_view title,
                              std::string_view initial, const Window* owner) {
    BoxRequest request;
    request.kind = BoxKind::input;
    request.title = Text(title);
    request.text = Text(prompt);
    request.owned = owner != nullptr;
    if (answerer()) {
        // Any reply other than ok means the input was dismissed; the initial text is not part of
        // the request.
        const BoxReply reply = answerer()(request);
        if (reply.answer != Answer::ok) {
            return std::nullopt;
        }
        return reply.input;
    }
    return show_input_box(request, initial, owner);
}

bool open_in_browser(std::string_view address) {
    BoxRequest request;
    request.kind = BoxKind::browser;
    request.text = Text(address);
    if (answerer()) {
        return answerer()(request).opened;
    }
    const QUrl url(to_qstring(address));
    // An invalid address is refused without asking the desktop to open it.
    return url.isValid() && QDesktopServices::openUrl(url);
}

// Returns at once; on_failure may run later from the event loop, once the launcher reports.
void open_in_browser(std::string_view address, const Window& owner,
                     std::function<void()> on_failure) {
    BoxRequest request;
    request.kind = BoxKind::browser;
    request.text = Text(address);
    if (answerer()) {
        if (!answerer()(request).opened && on_failure) {
            on_failure();
        }
        return;
    }
    const QUrl url(to_qstring(address));
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without xdg-open the desktop services are tried right away, and failure is reported before
    // returning.
    if (!url.isValid() || launcher.isEmpty()) {
        if ((!url.isValid() || !QDesktopServices::openUrl(url)) && on_failure) {
            on_failure();
        }
        return;
    }
    // xdg-open answers at once with a failure when no program takes the address; when
    // one does, it may wait for the browser, whose later exit says nothing about opening.
    auto* process = new QProcess(QCoreApplication::instance());
    // A failing exit counts only within 10 seconds of start: xdg-open exiting with code 1 after 3
    // s reports failure, after 12 s it does not.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    // Both handlers share one callback; an empty one is never called.
    auto report = std::make_shared<std::function<void()>>(std::move(on_failure));
    // With the owner window as context, its deletion disconnects the handlers and no failure is
    // reported afterwards.
    QObject::connect(process, &QProcess::finished, owner.widget(),
                     [started, report](int code, QProcess::ExitStatus status) {
                         if ((code != 0 || status != QProcess::NormalExit) &&
                             started->elapsed() < 10'000 && *report) {
                             (*report)();
                         }
                     });
    QObject::connect(process, &QProcess::errorOccurred, owner.widget(),
                     [report](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart && *report) {
                             (*report)();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A process that never starts emits no finished, so it is deleted here instead.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](auto error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
        }
    });
    // Whatever the launcher or browser prints is discarded.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(launcher, {url.toString(QUrl::FullyEncoded)});
}

bool set_clipboard_text(std::string_view text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    const QString value = to_qstring(text);
    clipboard->setText(value);
    // Reads the text back, so false means the clipboard did not take it.
    return clipboard->text() == value;
}

Text clipboard_text() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? to_text(clipboard->text()) : Text();
}

Point mouse_position() {
    const QPoint at = QCursor::pos();
    return {at.x(), at.y()};
}

// nullopt when the path cannot be opened for reading; an empty resource gives empty bytes.
std::optional<ByteString> resource_bytes(const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    return ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

Text desktop_folder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty result means no usable desktop folder.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        return {};
    }
    Text path = to_text(QDir::toNativeSeparators(folder));
    // Ends the path with '/' so a file name can be appended directly.
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace xlt::ui
