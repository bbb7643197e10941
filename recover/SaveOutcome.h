#pragma once

// How the save of one file went.
enum class SaveOutcome { Saved, Skipped, Stopped, NoSpace, WriteFailed };
