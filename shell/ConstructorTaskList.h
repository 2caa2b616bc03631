#pragma once

#include <functional>
#include <memory>
#include <vector>

// Work that must wait until a whole object chain has been constructed. Each constructor in
// the chain gets a copy of the shared list and may append tasks; when the last holder lets
// go (the factory, after the most derived constructor returned) the tasks run in insertion
// order on that thread. If the list is released while an exception is propagating (a
// constructor threw) the tasks are discarded unrun: the object they refer to does not exist.
class ConstructorTaskList
{
public:
    using Task = std::function<void()>;

    class Impl
    {
    public:
        Impl() = default;
        ~Impl();

        Impl (const Impl&) = delete;
        Impl& operator= (const Impl&) = delete;

        void add (Task task);
        size_t size() const noexcept { return tasks.size(); }

    private:
        std::vector<Task> tasks;
    };

    using Ptr = std::shared_ptr<Impl>;

    static Ptr create() { return std::make_shared<Impl>(); }

    // Appends to a list that may be absent (an object built outside the factory): the task is
    // then dropped.
    static void add (const Ptr& list, Task task)
    {
        if (list != nullptr)
            list->add (std::move (task));
    }
};
