// Modbus in the real window, offscreen: the "Modbus TCP" box of the TCP
// channel against pymodbus' TCP server, and the "Modbus请求..." form.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <string>

#include "app/OvelinDlg.h"
#include "comm/IComm.h"
#include "exchange/Endpoint.h"
#include "modbus/RequestBuilder.h"
#include "support/Loopback.h"
#include "support/SerialPeers.h"
#include "support/WindowFixture.h"
#include "ui/ModbusRequestForm.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;

using ModbusWindowTest = testsupport::WindowFixture;

// A port nothing listens on now (bound by the system and let go).
std::uint16_t FreeTcpPort() {
    const int fd = testsupport::BoundLoopbackSocket(SOCK_STREAM);
    const std::uint16_t port = testsupport::LocalPortOf(fd);
    ::close(fd);
    return port;
}

bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = testsupport::Loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The form's field captioned `caption`.
template <typename T>
T* Field(ui::ModbusRequestForm& form, const char* caption) {
    for (T* field : form.findChildren<T*>()) {
        if (field->accessibleName() == QString::fromUtf8(caption)) return field;
    }
    ADD_FAILURE() << caption;
    return nullptr;
}

QLabel* FrameLabel(ui::ModbusRequestForm& form) {
    for (QLabel* label : form.findChildren<QLabel*>()) {
        if (label->accessibleName() == QStringLiteral("报文")) return label;
    }
    return nullptr;
}

QRadioButton* FramingButton(ui::ModbusRequestForm& form, const char* start) {
    for (QRadioButton* button : form.findChildren<QRadioButton*>()) {
        if (button->text().startsWith(QString::fromUtf8(start))) return button;
    }
    return nullptr;
}

// Shown with the TCP channel alone; ticking it gives the TCP channel its
// header at once; the settings remember it.
TEST_F(ModbusWindowTest, ModbusTcpBoxBelongsToTheTcpChannelAndIsRemembered) {
    auto* box = Get<QCheckBox>(c::ModbusTcp);
    EXPECT_FALSE(box->isVisible());
    Click(c::ChannelTcp);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("Modbus TCP"));
    Click(c::ChannelUdp);
    EXPECT_FALSE(box->isVisible());
    Click(c::ChannelTcp);

    Comm::IComm& tcp = *window->Logic().tcpComm;
    EXPECT_FALSE(exchange::UsesModbusTcp(tcp));
    Click(c::ModbusTcp);
    EXPECT_TRUE(exchange::UsesModbusTcp(tcp));
    app::SettingsMap settings = window->CaptureSettings();
    EXPECT_EQ(settings[app::key::ModbusTcp], "1");

    Click(c::ModbusTcp);
    EXPECT_FALSE(exchange::UsesModbusTcp(tcp));
    EXPECT_EQ(window->CaptureSettings()[app::key::ModbusTcp], "0");
    window->RestoreSettings(settings);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(exchange::UsesModbusTcp(tcp));
    settings[app::key::ModbusTcp] = "yes";  // a damaged value changes nothing
    Click(c::ModbusTcp);
    window->RestoreSettings(settings);
    EXPECT_FALSE(box->isChecked());
}

// Against pymodbus' own server: the read typed as unit and PDU is answered
// by the whole frame with its transaction id, which counts up with each
// press; a message that is no Modbus TCP frame is refused with a box.
TEST_F(ModbusWindowTest, ReadAgainstPymodbusWithTheHeaderAdded) {
    const std::uint16_t port = FreeTcpPort();
    serialtest::Child server({"/usr/bin/python3", OVELIN_MODBUS_TCP_SLAVE, "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }));

    UseLoopbackPeer(c::ChannelTcp, port);
    Click(c::ModbusTcp);
    Click(c::Listen);  // "连接"
    auto* view = Get<QPlainTextEdit>(c::ReplyView);
    ASSERT_TRUE(WaitFor([&] { return view->toPlainText().contains(QStringLiteral("链接成功")); }));

    TypeMessage(QStringLiteral("01 03 00 00 00 01"));
    for (const char* reply : {"00 01 00 00 00 05 01 03 02 12 34", "00 02 00 00 00 05 01 03 02 12 34"}) {
        Click(c::Send);
        ASSERT_TRUE(WaitFor([&] { return view->toPlainText().contains(QString::fromUtf8(reply)); }))
            << view->toPlainText().toStdString();
    }
    EXPECT_TRUE(boxes.empty());

    TypeMessage(QStringLiteral("01"));
    Click(c::Send);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Modbus TCP 报文是单元号和 PDU，2 到 254 字节，这里是 1 字节");
    EXPECT_FALSE(window->Logic().tcpComm->FramesPending());
}

// For a few functions the form shows, and OK writes, the builder's frame
// for the same fields; OK readies the window for it; the old text comes
// back with Ctrl+Z.
TEST_F(ModbusWindowTest, FormWritesTheBuildersFrame) {
    TypeMessage(QStringLiteral("AA BB"));
    window->ChooseChecksum(*msgtext::FindChecksum("CRC-16/XMODEM"));
    ui::ModbusRequestForm* form = window->OpenModbusRequest();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    auto* function = Field<QComboBox>(*form, "功能");
    auto* values = Field<QLineEdit>(*form, "值");
    auto* valueKind = Field<QComboBox>(*form, "值类型");
    auto* wordOrder = Field<QComboBox>(*form, "字序");
    auto* count = Field<QLineEdit>(*form, "数量");
    ASSERT_TRUE(function && values && valueKind && wordOrder && count);

    const struct {
        int function;  // its place in the list
        const char* unit;
        const char* address;
        const char* count;
        const char* values;
        int kind, order;
        modbus::RequestFields fields;
    } cases[] = {
        {2, "1", "0", "2", "", 0, 0, {.unit = 1, .function = 0x03, .address = 0, .count = 2}},
        {0, "0x11", "19", "37", "", 0, 0, {.unit = 17, .function = 0x01, .address = 19, .count = 37}},
        {5, "1", "1", "", "-1", 0, 0, {.function = 0x06, .address = 1, .values = {-1}}},
        {6, "1", "19", "", "1 0 1 1", 0, 0, {.function = 0x0F, .address = 19, .values = {1, 0, 1, 1}}},
        {7, "2", "0x10", "", "3.5", 2, 1, {.unit = 2, .function = 0x10, .address = 16, .values = {0, 0x4060}}},
        {7, "1", "0", "", "0x12345678, 7", 1, 0, {.function = 0x10, .values = {0x1234, 0x5678, 0, 7}}},
    };
    for (const auto& t : cases) {
        function->setCurrentIndex(t.function);
        testsupport::WindowFixture::ReplaceText(Field<QLineEdit>(*form, "单元"), QString::fromUtf8(t.unit));
        testsupport::WindowFixture::ReplaceText(Field<QLineEdit>(*form, "起始地址"), QString::fromUtf8(t.address));
        if (count->isEnabled()) testsupport::WindowFixture::ReplaceText(count, QString::fromUtf8(t.count));
        if (values->isEnabled()) testsupport::WindowFixture::ReplaceText(values, QString::fromUtf8(t.values));
        if (valueKind->isEnabled()) valueKind->setCurrentIndex(t.kind);
        if (wordOrder->isEnabled()) wordOrder->setCurrentIndex(t.order);
        const std::string expected = modbus::RequestText(modbus::BuildRequest(t.fields).bytes);
        EXPECT_EQ(FrameLabel(*form)->text().toStdString(), expected);
        std::string error;
        EXPECT_EQ(form->Current(error).text, expected);
        EXPECT_EQ(error, "");
    }

    form->accept();
    EXPECT_FALSE(form->isVisible());
    auto* message = Get<QPlainTextEdit>(c::Message);
    EXPECT_EQ(message->toPlainText().toStdString(), modbus::RequestText(modbus::BuildRequest(cases[5].fields).bytes));
    // The frame ends in its CRC-16/MODBUS: replies are checked by it.
    EXPECT_EQ(&window->Logic().ChosenChecksum(), &msgtext::ModbusCrc());
    message->setFocus();
    QTest::keyClick(message, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(message->toPlainText(), QStringLiteral("AA BB"));

    // TCP: the unit and the PDU, the header left to "Modbus TCP", which OK ticks.
    form = window->OpenModbusRequest();
    function->setCurrentIndex(2);
    testsupport::WindowFixture::ReplaceText(count, QStringLiteral("2"));
    FramingButton(*form, "TCP")->click();
    EXPECT_EQ(FrameLabel(*form)->text(), QStringLiteral("01 03 00 00 00 02 "));
    EXPECT_FALSE(Get<QCheckBox>(c::ModbusTcp)->isChecked());
    form->accept();
    EXPECT_EQ(message->toPlainText(), QStringLiteral("01 03 00 00 00 02 "));
    EXPECT_TRUE(Get<QCheckBox>(c::ModbusTcp)->isChecked());
    EXPECT_TRUE(exchange::UsesModbusTcp(*window->Logic().tcpComm));
}

// Fields that make no request say why in the form; OK then writes nothing
// and the form stays; Cancel writes nothing either.
TEST_F(ModbusWindowTest, FormNamesWhatIsWrongAndReplacesNothingUntilOk) {
    TypeMessage(QStringLiteral("AA BB"));
    ui::ModbusRequestForm* form = window->OpenModbusRequest();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    auto* function = Field<QComboBox>(*form, "功能");
    const struct {
        int function;
        const char* caption;
        const char* text;
        std::string error;
    } cases[] = {
        {2, "数量", "126", "读保持寄存器：数量须在 1 到 125 之间，现为 126"},
        {2, "单元", "x1", "单元：“x1”不是十进制数或 0x 开头的十六进制数"},
        {2, "单元", "248", "单元须在 0 到 247 之间，现为 248"},
        {7, "值", "1, 70000", "第 2 个值 70000 不在 -32768 到 65535 之间"},
        {7, "值", "", "写多个寄存器须有 1 到 123 个值，现有 0 个"},
        {4, "值", "2", "值 2 须为 0、1 或 0xFF00"},
    };
    auto* message = Get<QPlainTextEdit>(c::Message);
    for (const auto& t : cases) {
        function->setCurrentIndex(t.function);
        for (const char* caption : {"单元", "数量"}) {
            auto* edit = Field<QLineEdit>(*form, caption);
            if (edit->isEnabled()) testsupport::WindowFixture::ReplaceText(edit, QStringLiteral("1"));
        }
        testsupport::WindowFixture::ReplaceText(Field<QLineEdit>(*form, t.caption), QString::fromUtf8(t.text));
        EXPECT_EQ(FrameLabel(*form)->text().toStdString(), t.error);
        form->accept();
        EXPECT_TRUE(form->isVisible()) << t.error;
        EXPECT_EQ(message->toPlainText(), QStringLiteral("AA BB"));
    }
    form->reject();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(message->toPlainText(), QStringLiteral("AA BB"));
}

// The context menu opens it, from the keyboard too.
TEST_F(ModbusWindowTest, ContextMenuOpensTheForm) {
    window->Control(c::Send)->setFocus();
    ASSERT_TRUE(testsupport::ChooseMenuItemByKeys(QStringLiteral("Modbus请求...")));
    ui::ModbusRequestForm* form = window->findChild<ui::ModbusRequestForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Modbus请求"));
    EXPECT_EQ(FrameLabel(*form)->text(), QStringLiteral("01 03 00 00 00 01 84 0A "));
    form->reject();
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
