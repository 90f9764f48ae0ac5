#pragma once

#include <QFrame>

#include <array>
#include <cstdint>

class QLineEdit;

namespace ui {

// An IPv4 address box: four fields of 0..255 between dots. "." or a third
// digit moves to the next field, Backspace in an empty field to the one
// before. The value has the first field in its most significant byte; an
// empty field counts as 0.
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

    std::array<QLineEdit*, 4> fields{};
};

}  // namespace ui
