// The port box of the real window as a user meets it: a device comes (a
// socat pty behind a device node of a test tree), is chosen, goes away.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <string>

#include "app/DialogHost.h"
#include "support/SerialPeers.h"
#include "support/TtyTree.h"
#include "support/WindowFixture.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;

class PortListWindowTest : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair.Ready());
        ASSERT_NO_FATAL_FAILURE(WindowFixture::SetUp());
        combo = qobject_cast<QComboBox*>(window->Control(c::PortBox));
        ASSERT_NE(combo, nullptr);
    }
    platform::SerialPortRoots PortRoots() const override { return tree.Roots(); }

    serialtest::PtyPair pair;
    testsupport::TtyTree tree;
    QComboBox* combo = nullptr;
};

TEST_F(PortListWindowTest, ADeviceAppearsIsChosenAndGoesWhileTheTypedTextStays) {
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->currentText(), QString());

    // The adapter is plugged in: no restart, no click.
    tree.AddPort("ttyUSB0", std::filesystem::canonical(pair.a).string(), "FTDI", "FT232R USB UART", "A50285BI");
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->count() == 1; }, 5000));
    const QString path = QString::fromStdString(tree.Node("ttyUSB0"));
    const QString label = path + QStringLiteral("  FTDI FT232R USB UART (A50285BI)");
    EXPECT_EQ(combo->itemText(0), path);
    EXPECT_EQ(combo->itemData(0, ui::kItemLabelRole).toString(), label);
    EXPECT_EQ(combo->itemData(0, Qt::AccessibleTextRole).toString(), label);
    // The empty box took it.
    EXPECT_EQ(combo->currentText(), path);

    // The user types a path of their own, then chooses the device from the list.
    combo->lineEdit()->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("/tmp/typed"));
    tree.AddPort("ttyUSB1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->count() == 2; }, 5000));
    EXPECT_EQ(combo->currentText(), QStringLiteral("/tmp/typed"));
    EXPECT_EQ(combo->lineEdit()->cursorPosition(), 10);
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Home);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_EQ(combo->currentText(), path);  // a path, not its label

    // Unplugged: the item goes, the chosen path stays in the box.
    pair.Kill();
    tree.RemovePort("ttyUSB0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->count() == 1; }, 5000));
    EXPECT_EQ(combo->itemText(0), QString::fromStdString(tree.Node("ttyUSB1")));
    EXPECT_EQ(combo->currentText(), path);
}

}  // namespace
