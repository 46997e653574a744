// The program's form layouts, compiled in as named resources.
#pragma once

// Makes every layout loadable by name (vcl::FindResource). Call once, before the first form.
void RegisterAppResources();
int AppResourceCount();
