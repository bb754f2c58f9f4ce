#pragma once
// Gives the test process a private, empty HOME and XDG_CONFIG_HOME (removed
// at exit) and SDL's dummy video driver, before anything reads them.
namespace vemotest {
void SetUpTestEnvironment();
}
