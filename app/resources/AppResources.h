// The program's form layouts as named resources (see CMakeLists.txt).
#pragma once

// Makes every layout loadable by its form's class name. Call once at start-up.
void RegisterAppResources();
