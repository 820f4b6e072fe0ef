#pragma once
// Registers this area's child windows with the main window's registry.
void registerActivitiesWindows();
