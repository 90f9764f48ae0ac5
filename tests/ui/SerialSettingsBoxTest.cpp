// The "串口设置" box of the real window: opened from the context menu, its
// values kept by the window logic and handed to the serial driver, the
// driver's refusal of RS-485 mode on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTest>

#include <chrono>
#include <string>

#include "app/DialogHost.h"
#include "app/OvelinDlg.h"
#include "app/RememberedSettings.h"
#include "comm/serial/NetSerial.h"
#include "l10n/Language.h"
#include "support/SerialPeers.h"
#include "support/WindowFixture.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;

class SerialSettingsBoxTest : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(pair.Ready());
        WindowFixture::SetUp();
    }

    QCheckBox* Box(QWidget* box, const QString& text) {
        for (QCheckBox* check : box->findChildren<QCheckBox*>()) {
            if (check->text() == text) return check;
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }

    // The label shows all its lines, inside the box: nothing cut off.
    static void ExpectWhollyShown(QWidget* box, QLabel* label) {
        ASSERT_NE(label, nullptr);
        QCoreApplication::processEvents();  // the layout's pending request
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        const QRect inBox(label->mapTo(box, QPoint(0, 0)), label->size());
        EXPECT_TRUE(box->rect().contains(inBox)) << label->text().toStdString();
    }

    // The pty's near end in the port box, opened as the window opens a port;
    // its serial channel, null when it did not open.
    Comm::CNetSerial* OpenThePty() {
        auto* port = Get<QComboBox>(c::PortBox);
        if (port == nullptr) return nullptr;
        port->lineEdit()->setText(QString::fromStdString(pair.a));
        const bool opened = window->Logic().UpdateData(true) && window->Logic().BindChannel();
        EXPECT_TRUE(opened) << pair.a;
        return opened ? dynamic_cast<Comm::CNetSerial*>(window->Logic().serialComm) : nullptr;
    }

    serialtest::PtyPair pair;
};

TEST_F(SerialSettingsBoxTest, MenuOpensTheBoxWhoseValuesReachTheDriver) {
    QMenu* menu = window->BuildContextMenu();
    QAction* item = testsupport::MenuAction(menu, QStringLiteral("串口设置..."));
    ASSERT_NE(item, nullptr);
    item->trigger();
    menu->deleteLater();
    QWidget* box = nullptr;
    for (QDialog* dialog : window->findChildren<QDialog*>()) {
        if (dialog->windowTitle() == QStringLiteral("串口设置")) box = dialog;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(window->OpenSerialSettings(), box) << "one box at a time";

    // Every control is named as it reads; a delay as its label.
    for (QCheckBox* check : box->findChildren<QCheckBox*>()) {
        EXPECT_EQ(check->accessibleName(), check->text());
    }
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (auto* spin = qobject_cast<QSpinBox*>(label->buddy())) {
            EXPECT_EQ(spin->accessibleName(), label->text());
        }
    }
    EXPECT_EQ(box->findChildren<QSpinBox*>().size(), 3);

    QCheckBox* rts = Box(box, QStringLiteral("RTS"));
    QCheckBox* dtr = Box(box, QStringLiteral("DTR"));
    QCheckBox* rs485 = Box(box, QStringLiteral("RS-485 模式"));
    QCheckBox* cts = Box(box, QStringLiteral("CTS"));
    ASSERT_TRUE(rts && dtr && rs485 && cts);
    EXPECT_TRUE(rts->isChecked()) << "RTS raised by default";
    EXPECT_TRUE(dtr->isChecked());
    EXPECT_FALSE(rs485->isChecked());
    EXPECT_FALSE(cts->isEnabled()) << "an input line is shown, not chosen";

    const auto refusal = [&] {
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("驱动不支持 RS-485 模式"))) return label;
        }
        return static_cast<QLabel*>(nullptr);
    };
    const auto unknownInputs = [&] {
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("读不到输入线"))) return label->isVisible();
        }
        return false;
    };
    EXPECT_TRUE(unknownInputs()) << "no port is open";

    rts->click();
    rs485->click();
    const platform::SerialControlSettings& kept = window->Logic().SerialControl();
    EXPECT_FALSE(kept.rts);
    EXPECT_TRUE(kept.dtr);
    EXPECT_TRUE(kept.rs485.enabled);
    EXPECT_EQ(refusal(), nullptr) << "nothing refused while no port is open";

    // The port opens with them: the pty has no RS-485 mode, the box says so.
    Comm::CNetSerial* serial = OpenThePty();
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->Driver().Control(), kept);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refusal() != nullptr && refusal()->isVisible(); }, 2000));
    EXPECT_EQ(refusal()->accessibleName(), refusal()->text());
    EXPECT_TRUE(unknownInputs()) << "a pty has no modem lines";
    EXPECT_TRUE(boxes.empty());
    // The box shows what the driver holds: RS-485 mode off.
    EXPECT_FALSE(rs485->isChecked());
    EXPECT_FALSE(serial->Driver().Control().rs485.enabled);
    EXPECT_EQ(window->CaptureSettings().at(app::key::Rs485), "0");
    ExpectWhollyShown(box, refusal());

    // Ticked again while the port is open: refused again, unticked again.
    rs485->click();
    EXPECT_FALSE(rs485->isChecked());
    EXPECT_TRUE(refusal() != nullptr && refusal()->isVisible());
    ExpectWhollyShown(box, refusal());
    EXPECT_TRUE(serial->Driver().PortOpen());

    // Another change applies RS-485 mode off: nothing refused any more.
    rts->click();
    EXPECT_TRUE(serial->Driver().Control().rts);
    EXPECT_TRUE(refusal() == nullptr || !refusal()->isVisible());
}

// The quiet gap: 50 ms by default; a value typed, or 3.5 characters at the
// line's rate, is what the open port's reader waits for.
TEST_F(SerialSettingsBoxTest, QuietGapReachesTheOpenPort) {
    QDialog* box = window->OpenSerialSettings();
    QSpinBox* gap = nullptr;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("间隔(ms)")) gap = qobject_cast<QSpinBox*>(label->buddy());
    }
    QCheckBox* inCharacters = Box(box, QStringLiteral("3.5 字符"));
    ASSERT_TRUE(gap && inCharacters);
    EXPECT_EQ(gap->value(), 50);
    EXPECT_FALSE(inCharacters->isChecked());

    Comm::CNetSerial* serial = OpenThePty();
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->Driver().QuietGapDuration(), std::chrono::milliseconds(50));

    gap->setValue(250);
    EXPECT_EQ(serial->Driver().QuietGapDuration(), std::chrono::milliseconds(250));
    inCharacters->click();
    EXPECT_FALSE(gap->isEnabled()) << "the rate decides";
    EXPECT_EQ(serial->Driver().QuietGapDuration(), std::chrono::microseconds(3646)) << "9600 8N1";
    const app::SettingsMap saved = window->CaptureSettings();
    EXPECT_EQ(saved.at(app::key::QuietGap), "250");
    EXPECT_EQ(saved.at(app::key::QuietGapInCharacters), "1");

    // Remembered; a gap out of the box's range leaves the setting alone.
    window->RestoreDefaults();
    EXPECT_EQ(window->Logic().SerialControl().gap, platform::QuietGap{});
    window->RestoreSettings(saved);
    EXPECT_EQ(window->Logic().SerialControl().gap, (platform::QuietGap{true, 250}));
    app::SettingsMap odd = saved;
    odd[app::key::QuietGap] = "0";
    window->RestoreDefaults();
    window->RestoreSettings(odd);
    EXPECT_EQ(window->Logic().SerialControl().gap, (platform::QuietGap{true, 50}));
}

// In English the box opens anew with the English texts, still named as
// they read.
TEST_F(SerialSettingsBoxTest, EnglishBoxReadsEnglish) {
    QPointer<QDialog> chinese = window->OpenSerialSettings();
    window->SwitchLanguage();
    ASSERT_EQ(l10n::CurrentLanguage(), l10n::Language::English);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chinese.isNull(); }, 1000)) << "the Chinese box closed";
    QDialog* box = window->OpenSerialSettings();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Serial settings"));
    QStringList texts;
    for (QCheckBox* check : box->findChildren<QCheckBox*>()) {
        texts << check->text();
        EXPECT_EQ(check->accessibleName(), check->text());
    }
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (auto* spin = qobject_cast<QSpinBox*>(label->buddy())) {
            texts << label->text();
            EXPECT_EQ(spin->accessibleName(), label->text());
        }
    }
    EXPECT_EQ(texts,
              QStringList({"RTS", "DTR", "CTS", "DSR", "DCD", "RI", "RS-485 mode", "RTS high while sending",
                           "RTS high after sending", "3.5 characters", "Delay before sending (ms)",
                           "Delay after sending (ms)", "Gap (ms)"}));
    window->SwitchLanguage();
    EXPECT_EQ(l10n::CurrentLanguage(), l10n::Language::Chinese);
}

// Remembered with the other settings; a value that does not read right
// leaves its setting alone; "恢复默认设置" brings back RTS and DTR raised.
TEST_F(SerialSettingsBoxTest, RememberedAndRestoredWithTheOtherSettings) {
    platform::SerialControlSettings chosen;
    chosen.dtr = false;
    chosen.rs485 = {true, false, true, 5, 12};
    window->Logic().SetSerialControl(chosen);
    const app::SettingsMap saved = window->CaptureSettings();
    EXPECT_EQ(saved.at(app::key::Dtr), "0");
    EXPECT_EQ(saved.at(app::key::Rs485DelayAfter), "12");

    window->RestoreDefaults();
    EXPECT_EQ(window->Logic().SerialControl(), platform::SerialControlSettings{});
    window->RestoreSettings(saved);
    EXPECT_EQ(window->Logic().SerialControl(), chosen);

    app::SettingsMap odd = saved;
    odd[app::key::Rts] = "yes";
    odd[app::key::Rs485DelayBefore] = "-3";
    odd[app::key::Rs485] = "0";
    window->RestoreDefaults();
    window->RestoreSettings(odd);
    platform::SerialControlSettings expected = chosen;
    expected.rs485.enabled = false;
    expected.rs485.delayBeforeSendMs = 0;  // the default stays
    EXPECT_EQ(window->Logic().SerialControl(), expected);
}

}  // namespace
