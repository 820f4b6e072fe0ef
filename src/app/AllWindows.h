#pragma once
// Registers every area's child windows.
void registerAllWindows();
