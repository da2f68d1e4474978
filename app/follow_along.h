#pragma once
// Follow along: the sentence being heard is marked in the text box with a
// light tint of the active highlight colour, and scrolled into view. The
// mark is an extra selection, never a character format (that would be an
// edit), and leaves the user's cursor and selection alone. Sentences are the
// pieces the run speaks (a very long sentence is several), from the text as
// the run read it; an edit of the text after
// that ends the marking until the next run reads it again.
//
// Threads: GUI thread only.

#include <QColor>
#include <QObject>

#include <string>
#include <vector>

class QPalette;
class QPlainTextEdit;

namespace vemora::app {

class FollowAlong : public QObject {
  Q_OBJECT

 public:
  // Marks in `box`, and is owned by it.
  explicit FollowAlong(QPlainTextEdit* box);

  // A run has read the box's text, `utf8`, or the part of it that begins at
  // (UTF-16) position `begin`: its sentences are the ones later marked, and
  // the marking follows again.
  void textRead(const std::string& utf8, int begin = 0);
  // Marks sentence `sentence` (from 1); 0 removes the mark.
  void showSentence(int sentence);

  // The mark's colour: a light tint of the active highlight colour.
  static QColor markColour(const QPalette& palette);

 signals:
  // The mark now covers [begin, end) in the box's (UTF-16) positions;
  // begin == end when there is none.
  void markChanged(int begin, int end);

 private:
  void mark(int begin, int end);
  void scrollIntoView(int begin, int end);

  QPlainTextEdit* box_;
  std::vector<int> starts_;  // each sentence's first position, then the text's end
  bool following_ = false;   // no edit since the text was read
  bool marked_ = false;
};

}  // namespace vemora::app
