#pragma once

#include <QToolButton>

#include <functional>

namespace msgtext {
class Checksum;
}

namespace ui {

// The small drop-down beside "CRC校验": picks the catalogue's checksum that
// the button appends and that replies are checked by. Shows the choice in
// its tool tip and its accessible name.
class ChecksumPicker : public QToolButton {
    Q_OBJECT
public:
    explicit ChecksumPicker(QWidget* parent);

    // Marks `checksum` as chosen, without telling anyone.
    void Show(const msgtext::Checksum& checksum);
    // Told of each choice the user makes.
    void OnChosen(std::function<void(const msgtext::Checksum&)> handler) { chosen = std::move(handler); }
    // The texts again, in the language in use.
    void Retranslate();

private:
    void ShowName();

    const msgtext::Checksum* current = nullptr;
    std::function<void(const msgtext::Checksum&)> chosen;
};

}  // namespace ui
