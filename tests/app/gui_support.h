// Shared pieces of the window tests: the toolkit instance, finding real widgets by their
// control names, a scratch run directory, and an answerer for the modal boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "support/gbk.h"
#include "support/test_application.h"
#include "text/codepage.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace xlt::test {

inline QString q(std::string_view utf8_text) {
    return QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size()));
}

// The widget named `name` in the top-level window named `window`.
template <typename T = QWidget>
T* find_in(const char* window, const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String(window)) {
            if (top->objectName() == QString::fromUtf8(name)) {
                return qobject_cast<T*>(top);
            }
            if (auto* found = top->findChild<T*>(QString::fromUtf8(name))) {
                return found;
            }
        }
    }
    return nullptr;
}

template <typename T = QWidget>
T* find(const char* name) {
    return find_in<T>("MainWindow", name);
}

// Handles events for `ms` milliseconds, as the window's loop would.
inline void spin(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Records every modal request and answers each with `reply`.
class BoxRecorder {
public:
    BoxRecorder() {
        previous_ = ui::set_box_answerer([this](const ui::BoxRequest& request) {
            requests.push_back(request);
            return reply;
        });
    }
    ~BoxRecorder() { ui::set_box_answerer(previous_); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<ui::BoxRequest> requests;
    ui::BoxReply reply;

private:
    ui::BoxAnswerer previous_;
};

// Removes a folder with everything in it, read-only files too (Windows refuses to delete
// those).
inline void remove_folder(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(dir, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, error);
    }
    fs::remove_all(dir);
}

// A fresh, empty folder for each test.
class RunDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("xlt-app-") + info->test_suite_name() + "-" + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        dir_ = std::filesystem::temp_directory_path() / name;
        remove_folder(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { remove_folder(dir_); }
    std::filesystem::path dir_;
};

// A started main window on a fresh run directory.
class WindowTest : public RunDirectoryTest {
protected:
    void SetUp() override {
        RunDirectoryTest::SetUp();
        window_ = std::make_unique<app::MainWindow>(dir_);
        window_->start();
    }
    void TearDown() override {
        window_.reset();
        RunDirectoryTest::TearDown();
    }
    app::MainWindow& w() { return *window_; }

    std::unique_ptr<app::MainWindow> window_;
};

}  // namespace xlt::test
