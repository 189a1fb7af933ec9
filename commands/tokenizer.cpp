/*
 * Splits a command line into words separated by spaces, from one position that next_word and rest
 * both advance, so rest after next_word gives the text after that word.
 */
#include "commands/tokenizer.h"

namespace channelbot {

std::optional<std::string> Tokenizer::next_word() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    std::size_t end = text_.find(' ', pos_);
    if (end == std::string::npos) end = text_.size();
    std::string word = text_.substr(pos_, end - pos_);
    // The single space that ended the word is consumed with it.
    pos_ = end < text_.size() ? end + 1 : end;
    return word;
}

std::optional<std::string> Tokenizer::rest() {
    if (pos_ >= text_.size()) return std::nullopt;
    std::string r = text_.substr(pos_);
    pos_ = text_.size();
    return r;
}

std::string_view Tokenizer::remaining() const {
    // Clamped to the end, so the view is empty once everything has been taken.
    return std::string_view(text_).substr(pos_ < text_.size() ? pos_ : text_.size());
}

}  // namespace channelbot
