#pragma once

// The real dialog on the offscreen platform, shown and driven as a user
// would: keys typed into its fields, its buttons clicked.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgtext/Console.h"
#include "platform/serial/SerialDevices.h"
#include "ui/MessageBoxes.h"
#include "ui/OvelinWindow.h"

namespace testsupport {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        msgtext::SetConsoleSink([](std::string_view) {}, false);
        ui::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string&, app::BoxIcon) { boxes.push_back(text); });
        window = std::make_unique<ui::COvelinWindow>(nullptr, PortRoots());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        ui::SetMessageBoxPresenter(nullptr);
        msgtext::SetConsoleSink(nullptr, false);
    }

    // Where the window reads its port list from: the system's, unless a
    // fixture has a device tree of its own.
    virtual platform::SerialPortRoots PortRoots() const { return {}; }

    template <typename T>
    T* Get(int id) const {
        auto* widget = qobject_cast<T*>(window->Control(id));
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }
    void Click(int id) { QTest::mouseClick(Get<QAbstractButton>(id), Qt::LeftButton); }
    // Replaces the text of a line edit, or of an editable combo box's edit.
    void Type(int id, const QString& text) {
        auto* combo = qobject_cast<QComboBox*>(window->Control(id));
        ReplaceText(combo != nullptr ? combo->lineEdit() : Get<QLineEdit>(id), text);
    }
    static void ReplaceText(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void TypeMessage(const QString& text) {
        auto* message = Get<QPlainTextEdit>(app::ctl::Message);
        message->setFocus();
        message->selectAll();
        QTest::keyClick(message, Qt::Key_Delete);
        QTest::keyClicks(message, text);
    }
    // Keeps the event loop running, sleeping between its turns so that peers
    // in other processes get the machine's time.
    static bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
        return QTest::qWaitFor(condition, ms);
    }
    // The UDP or TCP channel (`channel`, its radio button) to 127.0.0.1 at `port`.
    void UseLoopbackPeer(int channel, std::uint16_t port) {
        Click(channel);
        window->SetIpAddress(app::ctl::DestIp, 0x7F000001);
        Type(app::ctl::DestPort, QString::number(port));
    }
    QString StatsText() const { return Get<QLineEdit>(app::ctl::Stats)->text(); }
    // Until the statistics row starts with `counts`; the row is paced, so
    // its last count shows a pacing period after the event.
    bool WaitForStats(const QString& counts, int ms = 10000) {
        return WaitFor([&] { return StatsText().startsWith(counts); }, ms);
    }

    std::unique_ptr<ui::COvelinWindow> window;
    std::vector<std::string> boxes;
};

// The item of a context menu (built by COvelinWindow::BuildContextMenu) that
// reads `text`, or null.
inline QAction* MenuAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// Opens the window's context menu from the keyboard (Shift+F10 where the
// focus is) and chooses the item that reads `text` with the arrow keys and
// Return. False when no menu opened or it has no such item.
inline bool ChooseMenuItemByKeys(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return false;
    QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return false;
    const auto onItem = [&] { return menu->activeAction() != nullptr && menu->activeAction()->text() == text; };
    for (qsizetype i = 0; i < menu->actions().size() && !onItem(); ++i) QTest::keyClick(menu, Qt::Key_Down);
    if (!onItem()) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return false;
    }
    QWidget* window = focus->window();
    QTest::keyClick(menu, Qt::Key_Return);
    // The window is active again once the menu has gone, as a window manager
    // makes it (the offscreen platform leaves no window active).
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; })) return false;
    QCoreApplication::processEvents();
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The test program's main: a widget application on the offscreen platform
// (test discovery runs the program without the tests' environment).
inline int RunWindowTests(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace testsupport
