// SPDX-License-Identifier: MIT
#include "tplform.h"

#include "ui/namedwidget.h"
#include "ui/twips.h"

#include "host/dialogkit.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace client {

using ui::named;
using ui::twipsToPx;

namespace {
constexpr double QuestionGap = 120; // twips between one answer box and the next question
constexpr int WindowWidth = 560;
constexpr int WindowHeight = 420;
constexpr int Inset = 8;
constexpr int ButtonWidth = 96;
constexpr int ButtonHeight = 28;
} // namespace

// Builds the whole window up front: fixed geometry first, then one label and box per question read
// from the template, then the stacking, which needs the viewport's final size. The signals of the
// buttons and the scroll bar are connected last, when every widget their handlers touch exists.
TPLForm::TPLForm(host::DialogKit& kit, const QString& templateFile, int questionCount, PageFacts facts,
                 const QString& pageFile, QWidget* parent)
    : QDialog(parent)
    , m_kit(kit)
    , m_templateFile(templateFile)
    , m_pageFile(pageFile)
    , m_facts(std::move(facts))
{
    setObjectName(QStringLiteral("TPLForm"));
    setWindowTitle(QStringLiteral("Create Your Home Page"));
    setModal(true);
    setFixedSize(WindowWidth, WindowHeight);

    m_panel = named<QFrame>(QStringLiteral("Panel3D1"), this);
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setFrameShadow(QFrame::Sunken);
    // m_vppict is the viewport: Qt clips children to their parent, so of the taller m_sclpict only
    // the part inside it shows. Scrolling is just moving m_sclpict within it.
    m_vppict = named<QWidget>(QStringLiteral("vppict"), m_panel);
    m_sclpict = named<QWidget>(QStringLiteral("sclpict"), m_vppict);
    m_scroller = named<QScrollBar>(QStringLiteral("scroller"), Qt::Vertical, m_panel);
    m_savbut = named<QPushButton>(QStringLiteral("savbut"), QStringLiteral("&Save"), this);
    m_cancbut = named<QPushButton>(QStringLiteral("cancbut"), QStringLiteral("Cancel"), this);
    // All boxes start empty, so Save stays off until fldans_changed finds text.
    m_savbut->setEnabled(false);

    // Laid out from the bottom up: buttonTop is 420 - 8 - 28 = 384, and the panel is 384 - 16 =
    // 368 high, ending at 376, one Inset above the buttons.
    const int buttonTop = WindowHeight - Inset - ButtonHeight;
    m_panel->setGeometry(Inset, Inset, WindowWidth - 2 * Inset, buttonTop - 2 * Inset);
    m_cancbut->setGeometry(WindowWidth - Inset - ButtonWidth, buttonTop, ButtonWidth, ButtonHeight);
    m_savbut->setGeometry(m_cancbut->x() - Inset - ButtonWidth, buttonTop, ButtonWidth, ButtonHeight);
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect inside = m_panel->contentsRect();
    // The bar's width is set aside even when the bar ends up hidden, so the text width does not
    // depend on whether scrolling is needed.
    m_vppict->setGeometry(inside.x(), inside.y(), inside.width() - barWidth, inside.height());
    // QRect::right() is x + width - 1, hence the + 1 that puts the bar flush with the inner edge.
    m_scroller->setGeometry(inside.right() + 1 - barWidth, inside.y(), barWidth, inside.height());

    QFile file(m_templateFile);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // A template that cannot be opened is parsed as empty bytes, and a negative count is taken as
    // zero.
    const TemplateQuestions q = readQuestions(bytes, std::max(0, questionCount));
    m_placeholders = q.placeholders;
    for (qsizetype i = 0; i < q.questions.size(); ++i) {
        auto* label = named<QLabel>(QStringLiteral("fldques"), q.questions[i], m_sclpict);
        label->setProperty("index", static_cast<int>(i));
        label->setWordWrap(true);
        auto* box = named<QLineEdit>(QStringLiteral("fldans"), m_sclpict);
        // eventFilter reads this index back to find the box, and its label, in m_answers and
        // m_questions; both vectors must stay in the same order.
        box->setProperty("index", static_cast<int>(i));
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &TPLForm::fldans_changed);
        // Each box is chained behind the previous one, so Tab runs down the questions, then to
        // Save and Cancel.
        if (!m_answers.empty())
            setTabOrder(m_answers.back(), box);
        m_questions.push_back(label);
        m_answers.push_back(box);
    }
    if (!m_answers.empty())
        setTabOrder(m_answers.back(), m_savbut);
    setTabOrder(m_savbut, m_cancbut);
    stackQuestions();
    m_vppict->installEventFilter(this);

    connect(m_savbut, &QPushButton::clicked, this, &TPLForm::savbut_clicked);
    connect(m_cancbut, &QPushButton::clicked, this, &TPLForm::cancbut_clicked);
    connect(m_scroller, &QScrollBar::valueChanged, this, &TPLForm::scroller_valueChanged);
}

// Walks down the questions with y as the next free position, then sizes m_sclpict and sets the
// scroll bar's range to match.
void TPLForm::stackQuestions()
{
    const int gap = twipsToPx(QuestionGap);
    const int width = m_vppict->width() - 2 * gap;
    int y = gap;
    for (std::size_t i = 0; i < m_answers.size(); ++i) {
        QLabel* label = m_questions[i];
        // A wrapped question takes as many lines as the width demands; the font height keeps at
        // least one line for an empty text.
        const int labelHeight = std::max(label->heightForWidth(width), label->fontMetrics().height());
        label->setGeometry(gap, y, width, labelHeight);
        y += labelHeight + 2;
        const int boxHeight = m_answers[i]->sizeHint().height();
        m_answers[i]->setGeometry(gap, y, width, boxHeight);
        y += boxHeight + gap;
    }
    const int total = std::max(y, m_vppict->height());
    m_sclpict->setGeometry(0, 0, m_vppict->width(), total);
    // The range is exactly the hidden height: with 500 px of content in a 366 px viewport it is 0
    // to 134, and at 134 the last box's gap touches the lower edge.
    const int overflow = total - m_vppict->height();
    m_scroller->setVisible(overflow > 0);
    m_scroller->setRange(0, std::max(0, overflow));
    m_scroller->setPageStep(m_vppict->height());
    m_scroller->setSingleStep(m_answers.empty() ? 20 : m_answers.front()->sizeHint().height());
}

void TPLForm::scroller_valueChanged(int value) { m_sclpict->move(0, -value); }

void TPLForm::scrollToShow(int index)
{
    // isVisible() is also false until the window itself is shown, so focus changes before that
    // scroll nothing.
    if (!m_scroller->isVisible() || index < 0 || index >= static_cast<int>(m_answers.size()))
        return;
    const int gap = twipsToPx(QuestionGap);
    const int top = m_questions[static_cast<std::size_t>(index)]->y() - gap;
    const QLineEdit* box = m_answers[static_cast<std::size_t>(index)];
    const int bottom = box->y() + box->height() + gap;
    const int shown = m_scroller->value();
    // Scrolls no further than needed. With 366 px shown from 0 and a bottom of 400, the value
    // becomes 34; a question above the view is brought to the top edge instead. setValue then
    // moves the content through scroller_valueChanged.
    if (top < shown)
        m_scroller->setValue(top);
    else if (bottom > shown + m_vppict->height())
        m_scroller->setValue(bottom - m_vppict->height());
}

bool TPLForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            scrollToShow(box->property("index").toInt());
    } else if (event->type() == QEvent::Wheel && watched == m_vppict && m_scroller->isVisible()) {
        // The bar's parent is m_panel, so a wheel event it does not accept travels on from there
        // and never comes back into this filter.
        QApplication::sendEvent(m_scroller, event);
        return true;
    }
    // Focus events go on to the box after the scrolling; swallowing them would leave it without
    // its cursor.
    return QDialog::eventFilter(watched, event);
}

void TPLForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once; placing it and choosing the first box happen only the
    // first time, so later showings keep the user's position and focus.
    if (m_activated)
        return;
    m_activated = true;
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
    if (!m_answers.empty())
        m_answers.front()->setFocus();
}

void TPLForm::keyPressEvent(QKeyEvent* event)
{
    // Escape asks like Cancel, so typed answers are not lost to a stray key.
    if (event->key() == Qt::Key_Escape) {
        cancbut_clicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPLForm::fldans_changed()
{
    // One non-empty box is enough, and a space counts as text. Clearing the last one turns Save
    // off again.
    m_savbut->setEnabled(std::any_of(m_answers.begin(), m_answers.end(),
                                     [](const QLineEdit* box) { return !box->text().isEmpty(); }));
}

void TPLForm::savbut_clicked()
{
    // This is public and can be called without a click, so the button's state is tested here too.
    // The check is asked last, only when there is something to save; with none set, saving goes
    // on.
    if (!m_savbut->isEnabled() || (m_saveCheck && !m_saveCheck()))
        return;
    QFile in(m_templateFile);
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    QStringList answers;
    // Empty answers are added as well, so that each answer keeps the position of its question.
    for (const QLineEdit* box : m_answers)
        answers << box->text();
    // QSaveFile writes to a temporary file and replaces the page only in commit(), so a failure at
    // any step leaves an existing page as it was.
    QSaveFile out(m_pageFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(makePage(bytes, m_placeholders, answers, m_facts)) < 0
        || !out.commit()) {
        m_kit.msgbox(QStringLiteral("The page could not be written to ") + m_pageFile + QStringLiteral(":\n")
                         + out.errorString() + QStringLiteral("\nYour answers are kept; free some disk space and "
                                                              "press Save again."),
                     host::MsgStyle::Exclamation, QString());
        return;
    }
    // Set only after commit() succeeded, and before accept() ends the dialog, so a caller waiting
    // on it finds templateSaved() up to date.
    m_saved = true;
    accept();
}

void TPLForm::cancbut_clicked()
{
    const int answer = m_kit.msgbox(QStringLiteral("Are you sure you want to quit without saving?"),
                                    host::MsgStyle::YesNo + host::MsgStyle::Question + host::MsgStyle::DefaultButton2,
                                    QString());
    // Any result other than Yes leaves the window open with its answers.
    if (answer == host::MsgResult::Yes)
        reject();
}

} // namespace client
