// Regions, sample categories and company natures.
void registerCodeTreeWindows() {}
