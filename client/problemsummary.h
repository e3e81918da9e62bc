// SPDX-License-Identifier: MIT
#pragma once

#include "sync/core/copyproblem.h"

#include <QDialog>

class QTreeWidget;

namespace client {

using namespace synccore;

/// The window that lists, after an operation on many files, each file that was left alone and why.
class ProblemSummary : public QDialog {
    Q_OBJECT
public:
    ProblemSummary(const CopyProblems& problems, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }

private:
    QTreeWidget* m_list;
};

} // namespace client
