// SPDX-License-Identifier: MIT
#pragma once

#include "templatefile.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace host {
class DialogKit;
}

namespace client {

/// The window "Create Your Home Page": one question and answer box per question of the template,
/// stacked in a scrolled area; Save writes the page.
class TPLForm : public QDialog {
    Q_OBJECT
public:
    /// The questions come from templateFile; Save writes the page to pageFile.
    TPLForm(host::DialogKit& kit, const QString& templateFile, int questionCount, PageFacts facts,
            const QString& pageFile, QWidget* parent = nullptr);

    /// Asked at Save before the page is written; false keeps the window open with the answers.
    void setSaveCheck(std::function<bool()> check) { m_saveCheck = std::move(check); }

    /// True once Save has written the page.
    bool templateSaved() const { return m_saved; }
    int questionCount() const { return static_cast<int>(m_answers.size()); }

    void savbut_clicked();
    void cancbut_clicked();
    void fldans_changed();
    void scroller_valueChanged(int value);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stackQuestions();
    void scrollToShow(int index);

    host::DialogKit& m_kit;
    QString m_templateFile;
    QString m_pageFile;
    PageFacts m_facts;
    QStringList m_placeholders;
    std::function<bool()> m_saveCheck;
    bool m_saved = false;
    bool m_activated = false;

    QFrame* m_panel;
    QWidget* m_vppict;
    QWidget* m_sclpict;
    QScrollBar* m_scroller;
    std::vector<QLabel*> m_questions;
    std::vector<QLineEdit*> m_answers;
    QPushButton* m_savbut;
    QPushButton* m_cancbut;
};

} // namespace client
