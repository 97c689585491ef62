// Failure texts of the JSON reader (serde_json's wording: peers and the Parts
// quote them). Positioned texts get " at line L column C" appended.
#pragma once

#include <string_view>

namespace zarp::json_errors {

// The texts from here to the recursion limit have no placeholder, so the reason can go as it
// stands into the first slot of kPosition.
inline constexpr std::string_view kEofWhileParsingList = "EOF while parsing a list";
inline constexpr std::string_view kEofWhileParsingObject = "EOF while parsing an object";
inline constexpr std::string_view kEofWhileParsingString = "EOF while parsing a string";
inline constexpr std::string_view kEofWhileParsingValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedSomeIdent = "expected ident";
inline constexpr std::string_view kExpectedSomeValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kControlCharacterInString =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeAString = "key must be a string";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
// With kJsonRecursionLimit at 128, 127 nested levels pass and the 128th gives this.
inline constexpr std::string_view kRecursionLimitExceeded = "recursion limit exceeded";

// Also used without a position, when a command argument is given twice.
inline constexpr std::string_view kDuplicateField = "duplicate field `{}`";
inline constexpr std::string_view kMissingField = "missing field `{}`";
inline constexpr std::string_view kInvalidLength = "invalid length {}, expected {}";
// The first slot takes wording like that of describe_unexpected, so the value 5 begins "invalid
// type: integer `5`, expected".
inline constexpr std::string_view kInvalidType = "invalid type: {}, expected {}";
inline constexpr std::string_view kInvalidValue = "invalid value: {}, expected {}";
inline constexpr std::string_view kPosition = "{} at line {} column {}";

}  // namespace zarp::json_errors
