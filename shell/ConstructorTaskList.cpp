#include "shell/ConstructorTaskList.h"

#include <exception>

ConstructorTaskList::Impl::~Impl()
{
    if (std::uncaught_exceptions() != 0)
        return;

    // Indexed, so that a task may queue a further one behind it.
    for (size_t i = 0; i < tasks.size(); ++i)
    {
        auto task = std::move (tasks[i]);
        if (task)
            task();
    }
}

void ConstructorTaskList::Impl::add (Task task) { tasks.push_back (std::move (task)); }
