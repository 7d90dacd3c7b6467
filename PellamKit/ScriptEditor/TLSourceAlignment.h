#pragma once
// TLSourceAlignment: where the places of one text lie in another that says the same thing laid
// out anew, as a script's source before and after the component compiled and showed it again
// (lines re-indented, blanks between words changed, words recapitalised, a word added or
// spelled out here and there).
//
// Both texts are cut into tokens (a run of letters, digits and "_", or any other single
// character that is not white space), compared without regard to case. The tokens common to
// both, in order, are found by a diff of the two token sequences: the ends they share are
// taken first, then tokens that occur once in each part serve as anchors, and what lies between
// anchors is diffed in turn (an exact shortest diff where the part is small). An offset inside
// a common token keeps its place in that token; any other offset is placed after the common
// token before it, as many line breaks on and as far into the line as the old text had it,
// never past the next common token.

#include "CarbonCore/MacTypes.h"

#include <QString>

#include <cstdint>
#include <vector>

class TLSourceAlignment {
public:
    TLSourceAlignment(const QString& oldText, const QString& newText);

    // Where the offset of the old text lies in the new one (0 to the new length).
    SInt32 mapOffset(SInt32 oldOffset) const;

    // The number of tokens the two texts share, and of the tokens of each.
    std::size_t commonTokens() const { return mMatches.size(); }
    std::size_t oldTokens() const { return mOld.size(); }
    std::size_t newTokens() const { return mNew.size(); }

    struct Token {
        SInt32 start;
        SInt32 length;
        std::uint64_t key;  // of the case-folded characters
    };

private:
    // A token of the old text and the one of the new text it stands for.
    struct Match {
        SInt32 oldToken;
        SInt32 newToken;
    };
    void align(SInt32 a0, SInt32 a1, SInt32 b0, SInt32 b1);
    bool alignByAnchors(SInt32 a0, SInt32 a1, SInt32 b0, SInt32 b1);
    void alignShortest(SInt32 a0, SInt32 a1, SInt32 b0, SInt32 b1);
    bool same(SInt32 a, SInt32 b) const;

    QString mOldText;
    QString mNewText;
    std::vector<Token> mOld;
    std::vector<Token> mNew;
    std::vector<Match> mMatches;  // in the order of both texts
};
