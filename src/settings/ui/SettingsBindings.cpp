/*
 * Ties option controls to `Settings` fields by keeping two closures per binding, one that fills
 * the control and one that reads it back. The bind functions append these pairs to `m_bindings`;
 * `load` and `store` later run them in the order of binding. Numeric limits are looked up by
 * member pointer, and integers pass through ClampToKeyRange in both directions except where a
 * check box writes 1 or 0. The closures hold plain pointers to the controls, so the controls must
 * still exist whenever `load` or `store` runs.
 */
#include "settings/ui/SettingsBindings.h"

#include "settings/ReadClampedInteger.h"
#include "settings/SettingsKeys.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>

namespace {

// Linear search that identifies a key by its member pointer; null when no key has this integer
// field.
const SettingsKey* KeyOf(int64_t Settings::*field) {
    for (const SettingsKey& key : SettingsKeys()) {
        if (key.integer == field) {
            return &key;
        }
    }
    return nullptr;
}

// A missing key or an absent lower bound counts as 0, which gives controls a definite start.
int64_t LowerBound(int64_t Settings::*field) {
    const SettingsKey* key = KeyOf(field);
    return key && key->lower != NoBound ? key->lower : 0;
}

int64_t UpperBound(int64_t Settings::*field) {
    const SettingsKey* key = KeyOf(field);
    // Controls need a finite top. With asserts compiled out, a missing bound shrinks the range to
    // the lowest value alone.
    Q_ASSERT(key && key->upper != NoBound);
    return key && key->upper != NoBound ? key->upper : LowerBound(field);
}

// 100 is divided to 10 and then 1, giving 3; anything below 10, zero included, gives 1.
int DigitCount(int64_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

bool IsControl(QChar c) {
    // The two separators have Unicode categories of their own, so the control category alone would
    // let them through.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

} // namespace

int64_t ClampToKeyRange(int64_t Settings::*field, int64_t value) {
    const SettingsKey* key = KeyOf(field);
    return key ? ClampToRange(value, key->lower, key->upper) : value;
}

QString SingleLineText(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A complete pair is copied whole and its second half skipped; a lone half is dropped.
        // Other units map one to one, so "a\r\nb" gets two blanks and the result never outgrows
        // the reserved size.
        if (c.isHighSurrogate() || c.isLowSurrogate()) {
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                line += c;
                line += text[i + 1];
                ++i;
            }
            continue;
        }
        line += IsControl(c) ? QLatin1Char(' ') : c;
    }
    return line;
}

void SettingsBindings::bind(QAbstractButton* checkBox, int64_t Settings::*field) {
    m_bindings.push_back({
        [=](const Settings& settings) {
            // Any nonzero value ticks the box, but storing writes 1.
            checkBox->setChecked(ClampToKeyRange(field, settings.*field) != 0);
        },
        [=](Settings& settings) { settings.*field = checkBox->isChecked() ? 1 : 0; },
    });
}

void SettingsBindings::bind(QSpinBox* spinBox, int64_t Settings::*field) {
    // Must precede loading: Qt holds setValue to the current range, which is 0 to 99 by default,
    // so 150 would show as 99.
    spinBox->setRange(static_cast<int>(LowerBound(field)), static_cast<int>(UpperBound(field)));
    m_bindings.push_back({
        [=](const Settings& settings) {
            spinBox->setValue(static_cast<int>(ClampToKeyRange(field, settings.*field)));
        },
        [=](Settings& settings) { settings.*field = ClampToKeyRange(field, spinBox->value()); },
    });
}

void SettingsBindings::bind(QSlider* slider, int64_t Settings::*field) {
    slider->setRange(static_cast<int>(LowerBound(field)), static_cast<int>(UpperBound(field)));
    m_bindings.push_back({
        [=](const Settings& settings) {
            slider->setValue(static_cast<int>(ClampToKeyRange(field, settings.*field)));
        },
        [=](Settings& settings) { settings.*field = ClampToKeyRange(field, slider->value()); },
    });
}

void SettingsBindings::bind(QComboBox* list, int64_t Settings::*field) {
    const int64_t lowest = LowerBound(field);
    Q_ASSERT(list->count() == UpperBound(field) - lowest + 1);
    m_bindings.push_back({
        [=](const Settings& settings) {
            // Index and value differ by `lowest`: with a range starting at 1, value 3 selects
            // index 2, and storing adds the 1 back.
            list->setCurrentIndex(
                static_cast<int>(ClampToKeyRange(field, settings.*field) - lowest));
        },
        [=](Settings& settings) {
            // Index -1 means no selection; without this test it would be clamped to the lowest
            // value and overwrite the field.
            if (list->currentIndex() >= 0) {
                settings.*field = ClampToKeyRange(field, lowest + list->currentIndex());
            }
        },
    });
}

void SettingsBindings::bind(QButtonGroup* options, int64_t Settings::*field) {
    m_bindings.push_back({
        [=](const Settings& settings) {
            const int value = static_cast<int>(ClampToKeyRange(field, settings.*field));
            // A value without a button leaves the present selection alone.
            if (QAbstractButton* button = options->button(value)) {
                button->setChecked(true);
            }
        },
        [=](Settings& settings) {
            if (options->checkedId() != -1) {
                settings.*field = ClampToKeyRange(field, options->checkedId());
            }
        },
    });
}

void SettingsBindings::bindDigits(QLineEdit* edit, int64_t Settings::*field) {
    const int digits = DigitCount(UpperBound(field));
    // The length limits digits, not the value: for an upper bound of 2000, 9999 can be typed and
    // becomes 2000 when stored.
    edit->setMaxLength(digits);
    // ASCII digits only: other scripts' digits are not numbers to the reader.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
    m_bindings.push_back({
        [=](const Settings& settings) {
            edit->setText(QString::number(ClampToKeyRange(field, settings.*field)));
        },
        [=](Settings& settings) {
            settings.*field = ClampToKeyRange(field, ParseLeadingInteger(edit->text()));
        },
    });
}

void SettingsBindings::bind(QLineEdit* edit, QString Settings::*field) {
    // setText cuts longer text to this length as well, so a long value is shortened by a load
    // followed by a store.
    edit->setMaxLength(kMaxTextLength);
    m_bindings.push_back({
        [=](const Settings& settings) { edit->setText(SingleLineText(settings.*field)); },
        [=](Settings& settings) { settings.*field = SingleLineText(edit->text()); },
    });
}

void SettingsBindings::bindText(QComboBox* list, QString Settings::*field) {
    m_bindings.push_back({
        [=](const Settings& settings) {
            const QString text = SingleLineText(settings.*field);
            // findText matches exactly and with case by default, so a text differing only in case
            // gets its own entry at the end.
            int index = list->findText(text);
            if (index < 0) {
                list->addItem(text);
                index = list->count() - 1;
            }
            list->setCurrentIndex(index);
        },
        [=](Settings& settings) { settings.*field = list->currentText(); },
    });
}

// Filling controls emits their change signals. SettingsPanel therefore loads before connecting its
// slots, then refreshes labels and enabling once itself.
void SettingsBindings::load(const Settings& settings) const {
    for (const Binding& binding : m_bindings) {
        binding.load(settings);
    }
}

void SettingsBindings::store(Settings& settings) const {
    for (const Binding& binding : m_bindings) {
        binding.store(settings);
    }
}
