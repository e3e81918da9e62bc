// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringListModel>

#include <optional>
#include <string>

namespace synccore {

/// The dated log of the user's work, kept on the server between runs as one TAB list.
class History {
public:
    /// The most lines kept. A run adds a few dozen lines at most, so this spans many sessions while
    /// keeping the start-up refill small.
    static constexpr int HistoryLimit = 500;

    History() = default;

    QStringListModel& model() { return m_model; }
    int count() const { return m_model.rowCount(); }
    QStringList lines() const { return m_model.stringList(); }

    /// Replaces the lines with the stored text: every TAB-separated piece is a line, the text
    /// after the last TAB included (so an empty text gives one empty line).
    void restore(const std::string& stored);
    /// Adds "date time: text" as the newest line, dropping the oldest beyond the limit. Returns
    /// the row of the new line.
    int add(const QString& text, const QDateTime& now);
    /// Adds lines stamped with the current time at once: one insertion and at most one removal
    /// for the list's views, however many lines. Returns the row of the newest line.
    int addLines(const QStringList& texts);

    /// "date time" of now, made again only when the second or the locale has changed.
    QString stampNow();

    /// The text to store at exit, or nothing when the list holds 2 lines or fewer (then the
    /// stored history is left as it was).
    std::optional<std::string> textToStore() const;

    /// The lines added since restore() or the last call, joined by TAB as the store adds them
    /// after what it holds; nothing when there are none.
    std::optional<std::string> takeUnsent();
    QStringList takeUnsentLines();
    /// Lines joined by TAB, as the store keeps them.
    static std::string tabText(const QStringList& lines);
    bool hasUnsent() const { return !m_unsent.isEmpty(); }
    /// Lines taken that did not reach the store: they are sent again before the newer ones.
    void returnUnsent(const QStringList& lines);

private:
    // Every line gets the same "date time: " prefix; one insertion, at most two removals.
    int addStamped(const QStringList& texts, const QString& prefix);

    QStringListModel m_model;
    QStringList m_unsent; ///< at most HistoryLimit: older ones would be dropped from the list too
    qint64 m_stampSecond = -1;
    QLocale m_stampLocale;
    QString m_stamp;
};

} // namespace synccore
