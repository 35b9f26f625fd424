#pragma once

#include <QString>

#include <optional>

// The write-depth dialog's rules: what its box accepts and the set-depth command it sends.
class DepthInput {
  public:
    enum class Outcome {
        NotANumber, // the dialog stays open with its message
        Send,       // the dialog closes and `command` goes out
        NotFinite,  // NaN or an infinity: the dialog closes, nothing is sent
    };
    struct Result {
        Outcome outcome = Outcome::NotANumber;
        QString command;
    };
    static Result confirm(const QString& text);

    // The standard decimal form of a floating-point number, with surrounding white space, plus
    // NaN and Infinity with an optional sign; nullopt for anything else.
    static std::optional<double> parseNumber(const QString& text);
    // "set 100 <high> <low>": the value times 40, truncated, as the low 32 bits in two halves.
    static QString setDepthCommand(double value);
};
