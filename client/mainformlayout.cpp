// SPDX-License-Identifier: MIT
// The main window's layout rules. Measures are twips, turned into pixels by one helper.
#include "mainform.h"

#include "panetree.h"
#include "passwordstab.h"
#include "templatestab.h"
#include "ui/twips.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>

#include <algorithm>
#include <array>

namespace client {

using ui::pxToTwips;
using ui::twipsToPx;

namespace {
// Design-time positions, in twips.
constexpr double FrameLeft = 60;      // SSFrame1 and the list tabs' frames inside their tab
constexpr double Margin = 120;        // left of ctTree1; the gap between the panes and the column
constexpr double HeaderTop = 180;     // top of LocalDirectory and RemoteDir
constexpr double RowHeight = 390;     // a button or the drive selector
constexpr double RowGap = 60;
constexpr double ColumnWidth = 1620;  // the button column SSFrame2
constexpr double ButtonTop = 60;      // top of transferBut inside the column
constexpr double ButtonInset = 60;
constexpr double ProgressTop = 600;
constexpr double ProgressWidth = 360;
constexpr double TitleHeight = 300;   // a group box's caption above its contents
} // namespace

void MainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const int index = m_tabs->indexOf(qobject_cast<QWidget*>(watched));
        if (index >= 0)
            layOutTab(index);
    } else if (event->type() == QEvent::Show && watched == m_ssFrame2) {
        followPaneButtons(); // what changed while the column was hidden
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::layOut()
{
    if (isMinimized())
        return;
    const QSize minimum = minimumSize();
    if (width() < minimum.width() || height() < minimum.height())
        resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));
    m_tabs->setGeometry(rect());
    layOutTab(m_tabs->currentIndex());
}

void MainForm::layOutTab(int index)
{
    switch (index) {
    case MainTab:
        layOutMainTab(m_tabs->widget(MainTab));
        break;
    case HistoryTab:
        layOutListTab(m_tabs->widget(HistoryTab), m_ssFrame3, m_historyList, {}, nullptr);
        break;
    case TemplatesTabIndex:
        layOutListTab(m_tabs->widget(TemplatesTabIndex), m_templatesTab, m_templatesTab->list(),
                      {m_templatesTab->cancelButton(), m_templatesTab->selectButton()},
                      m_templatesTab->lastTemplateLabel());
        break;
    case PasswordsTabIndex: {
        const auto& passwordButtons = m_passwordsTab->buttons();
        const std::vector<QWidget*> buttons(passwordButtons.begin(), passwordButtons.end());
        layOutListTab(m_tabs->widget(PasswordsTabIndex), m_passwordsTab, m_passwordsTab->list(), buttons, nullptr);
        break;
    }
    default:
        break; // Config, Info and About keep their frames' size, centred by their pages.
    }
}

void MainForm::layOutMainTab(QWidget* page)
{
    const int left = twipsToPx(FrameLeft);
    const int m = twipsToPx(Margin);
    const int row = twipsToPx(RowHeight);
    const int gap = twipsToPx(RowGap);
    m_ssFrame1->setGeometry(left, 0, page->width() - 2 * left, page->height() - left);

    const int column = twipsToPx(ColumnWidth);
    const int paneWidth = std::max(0, (m_ssFrame1->width() - 4 * m - column) / 2);
    const int headerTop = twipsToPx(HeaderTop);
    const int driveTop = headerTop + row + gap;
    const int listTop = driveTop + row + gap;
    // The lists end above the tab's lower edge; never below the frame when the tab bar is tall.
    const int formula = m_tabs->height() - listTop - static_cast<int>(2.5 * headerTop) - m;
    const int listHeight = std::max(0, std::min(formula, m_ssFrame1->height() - listTop - m));

    const int columnLeft = paneWidth + 2 * m;
    const int remoteLeft = columnLeft + column + m;
    m_localDirectory->setGeometry(m, headerTop, paneWidth, row);
    // The drive selector shares its row with the typeable path.
    const int driveWidth = paneWidth / 3;
    m_localDrive->setGeometry(m, driveTop, driveWidth, row);
    m_localPathEdit->setGeometry(m + driveWidth + gap, driveTop, std::max(0, paneWidth - driveWidth - gap), row);
    m_ctTree1->setGeometry(m, listTop, paneWidth, listHeight);
    m_remoteDir->setGeometry(remoteLeft, headerTop, paneWidth, row);
    m_remoteLabel->setGeometry(remoteLeft, driveTop, paneWidth, row);
    m_ctTree2->setGeometry(remoteLeft, listTop, paneWidth, listHeight);

    m_ssFrame2->setGeometry(columnLeft, listTop, column, listHeight);
    const int buttonTop = twipsToPx(ButtonTop);
    const int inset = twipsToPx(ButtonInset);
    const int d = (listHeight - buttonTop) / 9;
    const std::array<QPushButton*, 9> buttons{m_transferBut, m_matchBut, m_delBut,    m_editBut, m_renameBut,
                                              m_showBut,     m_createDirBut, m_helpBut, m_exitBut};
    const int buttonHeight = std::min(row, std::max(0, d - gap));
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(inset, buttonTop + static_cast<int>(i) * d, column - 2 * inset, buttonHeight);

    m_ssFrame9->setGeometry(m_ssFrame2->geometry());
    m_abortBut->setGeometry(m_exitBut->geometry());
    const int progressTop = twipsToPx(ProgressTop);
    const int progressWidth = twipsToPx(ProgressWidth);
    m_fnameLabel->setGeometry(inset, buttonTop, column - 2 * inset, progressTop - buttonTop - gap);
    // The gauge ends twice its own top above the Abort button, less the lines that say where the
    // copy stands, which stand below it.
    const int textHeight = std::min(m_progressText->fontMetrics().lineSpacing() * 10,
                                    std::max(0, (m_abortBut->y() - 3 * progressTop) / 2));
    const int gaugeHeight = std::max(0, m_abortBut->y() - 2 * progressTop - progressTop - textHeight);
    m_progress->setGeometry((column - progressWidth) / 2, progressTop, progressWidth, gaugeHeight);
    m_progressText->setGeometry(0, progressTop + gaugeHeight + gap, column, textHeight);
}

int MainForm::mainTabWidthFor(int paneWidth) const
{
    // The inverse of layOutMainTab's pane width, with a pixel for each halving it rounds down.
    return 2 * paneWidth + 4 * twipsToPx(Margin) + twipsToPx(ColumnWidth) + 2 * twipsToPx(FrameLeft) + 2;
}

void MainForm::layOutListTab(QWidget* page, QWidget* frame, QWidget* list, const std::vector<QWidget*>& buttons,
                             QWidget* leftLabel)
{
    const int left = twipsToPx(FrameLeft);
    const int m = twipsToPx(Margin);
    const int row = twipsToPx(RowHeight);
    frame->setGeometry(left, left, page->width() - 2 * left, page->height() - 2 * left);
    const int top = qobject_cast<QGroupBox*>(frame) && !static_cast<QGroupBox*>(frame)->title().isEmpty()
        ? twipsToPx(TitleHeight) + m / 2
        : m;
    const int bottomRoom = buttons.empty() && !leftLabel ? 0 : row + m;
    const int listHeight = std::max(0, frame->height() - top - m - bottomRoom);
    list->setGeometry(m, top, frame->width() - 2 * m, listHeight);
    int right = list->geometry().right() + 1;
    const int buttonTop = list->geometry().bottom() + 1 + m;
    for (QWidget* b : buttons) {
        const int w = std::max(b->sizeHint().width(), twipsToPx(1100));
        right -= w;
        b->setGeometry(right, buttonTop, w, row);
        right -= m;
    }
    if (leftLabel)
        leftLabel->setGeometry(m, buttonTop, std::max(0, right - 2 * m), row);
}

} // namespace client
