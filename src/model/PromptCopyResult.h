#pragma once

// How writing a prompt's text to the clipboard ended.
enum class PromptCopyResult { success, clipboardFailure };
