#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/OvelinDlg.h"
#include "app/RememberedSettings.h"
#include "library/Library.h"
#include "library/LibraryText.h"
#include "msgtext/Checksum.h"
#include "support/Files.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"
#include "ui/ChecksumPicker.h"
#include "ui/LibraryPanel.h"
#include "ui/OvelinWindow.h"

namespace {

namespace c = app::ctl;

// The window talking UDP to a socket of the test on loopback, which answers
// each datagram as the test says.
class UdpWindowTest : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_GE(peer, 0);
        UseLoopbackPeer(c::ChannelUdp, testsupport::LocalPortOf(peer));
    }
    void TearDown() override {
        if (peer >= 0) ::close(peer);
        WindowFixture::TearDown();
    }
    // Answers the next datagram with `reply` (its bytes given back when
    // `reply` is empty); the datagram's bytes.
    std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& reply = {}) {
        std::vector<std::uint8_t> got(65536);
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        ssize_t n = -1;
        WaitFor([&] {
            n = ::recvfrom(peer, got.data(), got.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            return n >= 0;
        });
        if (n < 0) return {};
        got.resize(static_cast<std::size_t>(n));
        const std::vector<std::uint8_t>& answer = reply.empty() ? got : reply;
        ::sendto(peer, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
        return got;
    }
    ui::ChecksumPicker* Picker() const { return window->findChild<ui::ChecksumPicker*>(); }
    void Pick(const QString& name) {
        QAction* item = testsupport::MenuAction(Picker()->menu(), name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        item->trigger();
    }

    int peer = testsupport::BoundLoopbackSocket(SOCK_DGRAM);
};

using ChecksumPickerTest = UdpWindowTest;

// "CRC校验" appends what the drop-down picks, and the statistics row checks
// the reply by it: a CRC-16/XMODEM reply with a wrong checksum counts in
// "CRC错", a right one does not.
TEST_F(ChecksumPickerTest, CrcButtonAndReplyCheckFollowTheChoice) {
    ASSERT_NE(Picker(), nullptr);
    EXPECT_EQ(Picker()->accessibleName(), QStringLiteral("校验算法：CRC-16/MODBUS"));
    Pick(QStringLiteral("CRC-16/XMODEM"));
    EXPECT_EQ(Picker()->accessibleName(), QStringLiteral("校验算法：CRC-16/XMODEM"));

    TypeMessage(QStringLiteral("31 32 33 34 35 36 37 38 39"));
    Click(c::AppendCrc);
    // The check value of "123456789", high byte first.
    EXPECT_EQ(Get<QPlainTextEdit>(c::Message)->toPlainText(), QStringLiteral("31 32 33 34 35 36 37 38 3931C3"));

    ReplaceText(Get<QLineEdit>(c::ReplyTimeout), QStringLiteral("2000"));
    Click(c::Send);
    const std::vector<std::uint8_t> sent = Answer({0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x31, 0xC4});
    EXPECT_EQ(sent.size(), 11u);
    ASSERT_TRUE(WaitForStats(QStringLiteral("发送 1  回复 1")));
    EXPECT_TRUE(StatsText().contains(QStringLiteral("CRC错 1"))) << StatsText().toStdString();

    Click(c::Send);
    Answer();  // its own bytes: a right checksum
    ASSERT_TRUE(WaitForStats(QStringLiteral("发送 1  回复 1")));
    EXPECT_TRUE(StatsText().contains(QStringLiteral("CRC错 0"))) << StatsText().toStdString();
}

// The choice is kept by its catalogue name, comes back at the next start,
// and "恢复默认设置" brings back CRC-16/MODBUS.
TEST_F(ChecksumPickerTest, ChoiceIsRememberedByName) {
    Pick(QStringLiteral("CRC-32/ISO-HDLC"));
    const app::SettingsMap saved = window->CaptureSettings();
    EXPECT_EQ(saved.at(app::key::Checksum), "CRC-32/ISO-HDLC");

    window = std::make_unique<ui::COvelinWindow>(nullptr, PortRoots());
    EXPECT_EQ(&window->Logic().ChosenChecksum(), &msgtext::ModbusCrc());
    app::SettingsMap restored = saved;
    restored[app::key::Checksum] = "crc-16/ccitt-false";  // an alias, in any case
    window->RestoreSettings(restored);
    EXPECT_EQ(window->Logic().ChosenChecksum().Name(), "CRC-16/IBM-3740");
    EXPECT_EQ(Picker()->accessibleName(), QStringLiteral("校验算法：CRC-16/IBM-3740"));
    restored[app::key::Checksum] = "CRC-99";  // none such: the choice stays
    window->RestoreSettings(restored);
    EXPECT_EQ(window->Logic().ChosenChecksum().Name(), "CRC-16/IBM-3740");

    window->RestoreDefaults();
    EXPECT_EQ(&window->Logic().ChosenChecksum(), &msgtext::ModbusCrc());
}

// When the next modal dialog of type T shows, `act` fills it in and ends it.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        }
    });
    poll->start(10);
}

void AnswerName(const QString& name) {
    WhenModal<QInputDialog>([name](QInputDialog& ask) {
        ask.setTextValue(name);
        ask.accept();
    });
}

// The window with its library panel shown, its library a file of the test.
class LibraryPanelTest : public UdpWindowTest {
protected:
    void SetUp() override {
        UdpWindowTest::SetUp();
        ASSERT_FALSE(folder.path.empty());
        window->ShowLibrary(true);
        window->Logic().SetTimeStampSource([] { return std::string("12:00:00.000"); });
        ReplaceText(Get<QLineEdit>(c::ReplyTimeout), QStringLiteral("2000"));
    }
    ui::LibraryPanel& Panel() { return window->Library(); }
    QPushButton* AddButton() {
        for (QPushButton* button : Panel().findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("添加")) return button;
        }
        return nullptr;
    }
    QTreeWidget* Tree() { return Panel().Tree(); }
    // Writes `text` as the library file and opens it.
    void OpenWith(const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_TRUE(Panel().OpenLibrary(path, library::DamagedFile::SetAside));
    }
    QTreeWidgetItem* Item(std::size_t group, std::size_t entry) {
        return Tree()->topLevelItem(static_cast<int>(group))->child(static_cast<int>(entry));
    }
    std::vector<std::string> Names(std::size_t group) {
        std::vector<std::string> names;
        for (const library::Entry& entry : Panel().Library().Groups().at(group).entries) names.push_back(entry.name);
        return names;
    }
    // The entries the tree shows, by name.
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        for (int g = 0; g < Tree()->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = Tree()->topLevelItem(g);
            for (int e = 0; e < group->childCount(); ++e) {
                if (!group->isHidden() && !group->child(e)->isHidden())
                    shown.push_back(group->child(e)->text(0).toStdString());
            }
        }
        return shown;
    }
    // Waits for the exchange that a send started to end; its reply view.
    std::string ReplyAfterExchange() {
        EXPECT_TRUE(WaitFor([&] { return window->Logic().replyCount == 1; }));
        return window->Logic().replyText;
    }

    testsupport::TempDir folder{"ovelin-library-window"};
    std::string path = folder.path + "/library.toml";
};

constexpr char kThreeEntries[] = R"(format = "ovelin-library"
version = 1

[[group]]
name = "Modbus"

[[group.entry]]
name = "read 0"
mode = "hex"
text = "01 03 00 00 00 01"
checksum = "CRC-16/MODBUS"

[[group.entry]]
name = "write 5"
mode = "hex"
text = "01 06 00 05 00 07"

[[group]]
name = "Text"

[[group.entry]]
name = "hello"
mode = "asc"
text = "hello"
key = "F3"
)";

// The message box's text becomes an entry in one step (its name asked);
// a double-click, Enter and the entry's key each send it as "发送" sends the
// message box: the same bytes, reply entry and statistics row.
TEST_F(LibraryPanelTest, AddedMessageSendsByDoubleClickEnterAndItsKey) {
    ASSERT_TRUE(Panel().OpenLibrary(path, library::DamagedFile::SetAside));
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    const QString counted = QStringLiteral("发送 1  回复 1  超时 0  CRC错 0");
    TypeMessage(QStringLiteral("01 02 03"));
    Click(c::Send);
    ASSERT_EQ(Answer(), bytes);
    const std::string byButton = ReplyAfterExchange();
    ASSERT_TRUE(WaitForStats(counted));

    AnswerName(QStringLiteral("三个字节"));
    QTest::mouseClick(AddButton(), Qt::LeftButton);
    ASSERT_EQ(Names(0), std::vector<std::string>{"三个字节"});
    EXPECT_EQ(Panel().Library().At({0, 0}).text, "01 02 03");
    // A stray "发送" of the message box would send this.
    TypeMessage(QStringLiteral("AA"));

    QTreeWidgetItem* item = Item(0, 0);
    window->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    // A double-click as a mouse gives it: press, release, press, double-click, release.
    const QPoint centre = Tree()->visualItemRect(item).center();
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(Tree()->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(Answer(), bytes);
    EXPECT_EQ(ReplyAfterExchange(), byButton);
    EXPECT_TRUE(WaitForStats(counted)) << StatsText().toStdString();

    Tree()->setFocus();
    Tree()->setCurrentItem(item);
    QTest::keyClick(Tree(), Qt::Key_Return);
    EXPECT_EQ(Answer(), bytes);
    EXPECT_EQ(ReplyAfterExchange(), byButton);
    EXPECT_TRUE(WaitForStats(counted)) << StatsText().toStdString();

    // F5 bound in the entry's edit box; pressed with the focus in the message box.
    WhenModal<QDialog>([](QDialog& edit) {
        for (QComboBox* box : edit.findChildren<QComboBox*>()) {
            if (box->accessibleName() == QStringLiteral("按键")) box->setCurrentText(QStringLiteral("F5"));
        }
        edit.accept();
    });
    Panel().EditSelected();
    ASSERT_EQ(Panel().Library().At({0, 0}).key, 5);
    EXPECT_EQ(Item(0, 0)->text(0), QStringLiteral("三个字节  [F5]"));
    // The window is active again once the box has gone, as a window manager makes it.
    window->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    Get<QPlainTextEdit>(c::Message)->setFocus();
    QTest::keyClick(Get<QPlainTextEdit>(c::Message), Qt::Key_F5);
    EXPECT_EQ(Answer(), bytes);
    EXPECT_EQ(ReplyAfterExchange(), byButton);

    // Nothing else went: the message box was never sent.
    QTest::qWait(100);
    std::uint8_t stray = 0;
    EXPECT_LT(::recv(peer, &stray, 1, 0), 0);
    EXPECT_EQ(Get<QPlainTextEdit>(c::Message)->toPlainText(), QStringLiteral("AA"));
}

// In loop mode an entry is looped as the message box is: the count of its
// frames, with its checksum appended to each.
TEST_F(LibraryPanelTest, LoopModeLoopsTheEntry) {
    OpenWith(kThreeEntries);
    Click(c::ModeLoop);
    ReplaceText(Get<QLineEdit>(c::RepeatCount), QStringLiteral("3"));
    ReplaceText(Get<QLineEdit>(c::RepeatDelay), QStringLiteral("10"));
    Panel().Select({0, 0});
    Panel().SendSelected();
    EXPECT_EQ(Get<QPushButton>(c::Send)->text(), QStringLiteral("停止"));
    const std::vector<std::uint8_t> read0 = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Answer(), read0) << frame;
    EXPECT_TRUE(WaitFor([&] { return Get<QPushButton>(c::Send)->text() == QStringLiteral("发送"); }));
    EXPECT_TRUE(StatsText().startsWith(QStringLiteral("发送 3  回复 3  超时 0  CRC错 0"))) << StatsText().toStdString();
}

// The filter shows the entries whose name or bytes hold what is typed.
TEST_F(LibraryPanelTest, FilterFindsEntriesByNameOrBytes) {
    OpenWith(kThreeEntries);
    const struct {
        const char* query;
        std::vector<std::string> shown;
    } cases[] = {
        {"", {"read 0", "write 5", "hello  [F3]"}},
        {"WRITE", {"write 5"}},
        {"01 0", {"read 0", "write 5"}},  // as "01 06" is typed
        {"84 0a", {"read 0"}},            // its checksum's bytes
        {"68 65 6C", {"hello  [F3]"}},    // "hel"
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        ReplaceText(Panel().FilterBox(), QString::fromUtf8(c.query));
        EXPECT_EQ(Shown(), c.shown) << c.query;
    }
}

// An entry dragged below another lands there, in the library and its file;
// one dragged onto another group's name goes to the end of that group.
TEST_F(LibraryPanelTest, DragReordersAndMovesBetweenGroups) {
    OpenWith(kThreeEntries);
    // The offscreen platform runs no drag of the window system: the drag's
    // data (as the tree makes it for a drag) is dropped at the place as the
    // drag manager hands a drop to the view, through its viewport.
    struct View : QTreeWidget {
        using QTreeWidget::viewportEvent;
    };
    auto deliver = [&](QEvent& event) { (Tree()->*(&View::viewportEvent))(&event); };
    auto drag = [&](QTreeWidgetItem* from, QTreeWidgetItem* onto, bool below) {
        Tree()->setCurrentItem(from);
        const QRect target = Tree()->visualItemRect(onto);
        const QPoint at = below ? QPoint(target.center().x(), target.bottom() - 1) : target.center();
        std::unique_ptr<QMimeData> data(Tree()->model()->mimeData(Tree()->selectionModel()->selectedIndexes()));
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(drop);
        QTest::qWait(20);  // the move follows the drag's end
    };
    drag(Item(0, 0), Item(0, 1), true);
    EXPECT_EQ(Names(0), (std::vector<std::string>{"write 5", "read 0"}));
    EXPECT_EQ(testsupport::ReadFile(path), library::LibraryText(Panel().Library()));
    drag(Item(0, 0), Tree()->topLevelItem(1), false);
    EXPECT_EQ(Names(0), std::vector<std::string>{"read 0"});
    ASSERT_EQ(Names(1), (std::vector<std::string>{"hello", "write 5"}));
    EXPECT_EQ(Item(1, 1)->text(0), QStringLiteral("write 5"));
}

// Delete takes the entry away and Ctrl+Z brings it back, in the file too.
TEST_F(LibraryPanelTest, UndoBringsBackADeletedEntry) {
    OpenWith(kThreeEntries);
    const std::string before = library::LibraryText(Panel().Library());
    Tree()->setFocus();
    Tree()->setCurrentItem(Item(0, 0));
    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_EQ(Names(0), std::vector<std::string>{"write 5"});
    EXPECT_NE(testsupport::ReadFile(path), before);
    QTest::keyClick(Tree(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Names(0), (std::vector<std::string>{"read 0", "write 5"}));
    EXPECT_EQ(testsupport::ReadFile(path), before);
    EXPECT_FALSE(Panel().CanUndo());
}

// What the panel saved is read back whole at the next start, and reading
// it writes nothing.
TEST_F(LibraryPanelTest, LibrarySurvivesARestartByteForByte) {
    OpenWith(kThreeEntries);
    Panel().Select({1, 0});
    Panel().DuplicateSelected();
    AnswerName(QStringLiteral("温度 °C"));
    Get<QPlainTextEdit>(c::Message)->setPlainText(QStringLiteral("01 04 00 10\n00 02"));
    QTest::mouseClick(AddButton(), Qt::LeftButton);
    const library::Library saved = Panel().Library();
    ASSERT_EQ(saved.EntryCount(), 5u);
    const std::string text = testsupport::ReadFile(path);
    EXPECT_EQ(text, library::LibraryText(saved));

    window = std::make_unique<ui::COvelinWindow>(nullptr, PortRoots());
    window->ShowLibrary(true);
    ASSERT_TRUE(Panel().OpenLibrary(path, library::DamagedFile::SetAside));
    EXPECT_EQ(Panel().Library(), saved);
    EXPECT_EQ(Panel().Library().At({1, 2}).text, "01 04 00 10 00 02");
    EXPECT_EQ(testsupport::ReadFile(path), text);
    EXPECT_TRUE(boxes.empty());
}

// A file that is no library is set aside under a new name, with one message,
// and the panel starts empty; the damaged text is kept as it was.
TEST_F(LibraryPanelTest, DamagedFileIsSetAsideWithOneMessage) {
    const std::string damaged = "format = \"ovelin-library\"\nversion = 1\n[[group]\nname = \"x\"\n";
    std::ofstream(path, std::ios::binary) << damaged;
    ASSERT_TRUE(Panel().OpenLibrary(path, library::DamagedFile::SetAside));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("library.toml.damaged-"), std::string::npos) << boxes[0];
    EXPECT_EQ(Panel().Library().EntryCount(), 0u);
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::vector<std::string> kept;
    for (const auto& file : std::filesystem::directory_iterator(folder.path)) kept.push_back(file.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(kept[0]), damaged);
}

// A macro file of 24 pairs becomes a group of 24 entries; "$hh" is one byte.
TEST_F(LibraryPanelTest, MacroFileOf24PairsImportsAs24Entries) {
    ASSERT_TRUE(Panel().OpenLibrary(path, library::DamagedFile::SetAside));
    std::string tmf = "# Terminal macro file v2\n";
    for (int i = 1; i <= 24; ++i) {
        char command[64];
        std::snprintf(command, sizeof command, "$01$03$00$%02X$00$01", i);
        tmf += "macro " + std::to_string(i) + "\n" + command + "\n";
    }
    const std::string tmfPath = folder.path + "/modbus.tmf";
    std::ofstream(tmfPath, std::ios::binary) << tmf;
    ASSERT_TRUE(Panel().ImportFile(tmfPath));
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(Panel().Library().Groups().size(), 1u);
    const library::Group& group = Panel().Library().Groups()[0];
    EXPECT_EQ(group.name, "modbus");
    ASSERT_EQ(group.entries.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
        const library::EntryBytes sent = library::BytesOf(group.entries[i]);
        EXPECT_EQ(sent.bytes, (std::vector<std::uint8_t>{1, 3, 0, static_cast<std::uint8_t>(i + 1), 0, 1})) << i;
    }
    EXPECT_EQ(Tree()->topLevelItem(0)->childCount(), 24);
    EXPECT_EQ(Item(0, 23)->text(1), QStringLiteral("01 03 00 18 00 01"));
}

// The library exported as a macro file imports back as the same bytes,
// checksums included; a group exported in our format is a library of it alone.
TEST_F(LibraryPanelTest, ExportsImportBackAsTheSameBytes) {
    OpenWith(kThreeEntries);
    const std::string tmfPath = folder.path + "/all.tmf";
    ASSERT_TRUE(Panel().ExportTo(tmfPath));
    EXPECT_EQ(testsupport::ReadFile(tmfPath).rfind("# Terminal macro file v2\n", 0), 0u);
    ASSERT_TRUE(Panel().ImportFile(tmfPath));
    const library::Library& lib = Panel().Library();
    ASSERT_EQ(lib.Groups().size(), 3u);
    EXPECT_EQ(lib.Groups()[2].name, "all");
    const std::vector<library::EntryRef> originals = {{0, 0}, {0, 1}, {1, 0}};
    ASSERT_EQ(lib.Groups()[2].entries.size(), originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        EXPECT_EQ(library::BytesOf(lib.Groups()[2].entries[i]).bytes, library::BytesOf(lib.At(originals[i])).bytes)
            << i;
    }

    const std::string groupPath = folder.path + "/text.toml";
    ASSERT_TRUE(Panel().ExportTo(groupPath, 1));
    const library::ParsedLibrary group = library::ParseLibrary(testsupport::ReadFile(groupPath));
    ASSERT_EQ(group.error.problem, library::LoadProblem::None);
    ASSERT_EQ(group.library.Groups().size(), 1u);
    EXPECT_EQ(group.library.Groups()[0], lib.Groups()[1]);
    EXPECT_TRUE(boxes.empty());
}

// Two windows on one library: a change in one comes into the other, and a
// change made on a library someone else has changed since is not saved
// over theirs: it is refused with a message and the file read again.
TEST_F(LibraryPanelTest, TwoWindowsOnOneLibraryLoseNothing) {
    OpenWith(kThreeEntries);
    ui::COvelinWindow other(nullptr, PortRoots());
    other.ShowLibrary(true);
    ASSERT_TRUE(other.Library().OpenLibrary(path, library::DamagedFile::SetAside));

    Panel().Select({0, 1});
    Panel().DeleteSelected();
    // The other window has not yet heard of it when it makes its own change.
    other.Library().Select({1, 0});
    other.Library().DuplicateSelected();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("另一个窗口"), std::string::npos) << boxes[0];
    EXPECT_EQ(other.Library().Library(), Panel().Library());
    EXPECT_EQ(testsupport::ReadFile(path), library::LibraryText(Panel().Library()));

    // Told by the file's watch, it follows the next change by itself.
    other.Library().Select({1, 0});
    other.Library().DuplicateSelected();
    EXPECT_TRUE(WaitFor([&] { return Panel().Library() == other.Library().Library(); }));
    EXPECT_EQ(Panel().Library().Groups()[1].entries.size(), 2u);
    EXPECT_EQ(boxes.size(), 1u);
}

// Shown, the panel widens the window by its own width, beside the reply
// view, and the whole fits a 1366x768 laptop screen; hidden, the window is
// its designed self again. Each control of the panel is named as it reads.
TEST_F(LibraryPanelTest, PanelFitsALaptopScreenAndHidesToTheDesignedWindow) {
    OpenWith(kThreeEntries);
    const ui::COvelinWindow designed(nullptr, PortRoots());
    EXPECT_LE(window->minimumWidth(), 1366);
    EXPECT_LE(window->minimumHeight(), 768 - 60);  // a panel or title bar's room
    EXPECT_EQ(window->width(), designed.width() + Panel().width() + (window->width() - Panel().geometry().right() - 1));
    EXPECT_LE(window->Control(c::ReplyView)->geometry().right(), Panel().geometry().left());
    EXPECT_LE(Panel().geometry().right(), window->width());
    for (QWidget* control : Panel().findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window.get()) || control->focusPolicy() == Qt::NoFocus) continue;
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            EXPECT_EQ(button->accessibleName(), button->text());
        }
    }
    EXPECT_EQ(Tree()->accessibleName(), QStringLiteral("报文库"));

    window->ShowLibrary(false);
    EXPECT_EQ(window->size(), designed.size());
    EXPECT_EQ(window->minimumSize(), designed.minimumSize());
    for (int id : {c::Message, c::ReplyView, c::Stats, c::Cancel}) {
        EXPECT_EQ(window->Control(id)->geometry(), designed.Control(id)->geometry()) << id;
    }
}

}  // namespace

int main(int argc, char** argv) { return testsupport::RunWindowTests(argc, argv); }
