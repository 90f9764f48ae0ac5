#pragma once

#include <QFrame>

#include <array>
#include <cstdint>

class QLineEdit;

namespace ui {

// An IPv4 address box: four fields of 0..255 between dots. "." or a third
// digit moves to the next field, Backspace in an empty field to the one
// before; a dotted address pasted into any field fills all four. The value
// has the first field in its most significant byte; an empty field counts
// as 0.
class IpAddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    std::uint32_t Value() const;
    void SetValue(std::uint32_t address);
    QLineEdit* Field(int index) const { return fields[static_cast<std::size_t>(index)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnFieldEdited(int index);
    int IndexOf(const QObject* object) const;
    void MoveTo(int index);
    // Fills the fields from a dotted address; false (nothing changed) when
    // the text is not one.
    bool PasteAddress(const QString& text);

    std::array<QLineEdit*, 4> fields{};
    // The field a third digit has just moved into: the "." typed next only
    // confirms that move.
    int movedOnTo = -1;
};

}  // namespace ui
